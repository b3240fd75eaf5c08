"""Gap to the best-known values of data/: search() against solve() with the same time limit.

Each instance runs on one core, several instances at a time (--jobs). TSPTW files are mapped as
ambling_heron_tools.readers explains, so the cost is traveling_time / K and zero lateness means
a feasible tour; TSPLIB files are solved on distances. Writes one JSON line per run to --out
and prints the table with the mean gaps per set and limit.

    python bench/search_quality.py --limits 1 10 --out bench/results/search_quality.jsonl
"""

from __future__ import annotations

import argparse
import json
import math
import random
import re
import statistics
import sys
from concurrent.futures import ProcessPoolExecutor
from pathlib import Path
from typing import Any

import ambling_heron
from ambling_heron_tools.readers import TsptwInstance, read_best_known, read_tsplib, read_tsptw
from ambling_heron_tools.search import search

DATA = Path(__file__).resolve().parents[1] / "data"
SCALE = 1000


def instances(data: Path) -> list[tuple[str, str, Path, int]]:
    """(set, name, file, best known) for every instance of data/ with a best-known value."""
    return [
        (known.family, Path(known.instance).stem, known.file, known.value)
        for known in read_best_known(data)
        if known.file.exists()
    ]


def generated(name: str) -> tuple[str, TsptwInstance | list[list[int]]]:
    """Instances beyond data/'s sizes, made from their name: "tw<n>w<width>" (Dumas-style
    windows of up to <width> around the arrival times of a random tour over points in a
    100 x 100 square), "euclid<n>" (rounded distances of random points) and "atsp<n>" (random
    asymmetric distances of 1-1000)."""
    rng = random.Random(name)
    size = int(re.sub(r"\D*(\d+).*", r"\1", name))
    if name.startswith("atsp"):
        return "tsplib", [
            [0 if a == b else rng.randint(1, 1000) for b in range(size)] for a in range(size)
        ]
    n = size + 1 if name.startswith("tw") else size
    points = [(rng.uniform(0, 100), rng.uniform(0, 100)) for _ in range(n)]
    matrix = [[int(math.dist(p, q) + 0.5) for q in points] for p in points]
    if name.startswith("euclid"):
        return "tsplib", matrix
    width = int(name.split("w")[-1])
    tour = list(range(1, n))
    rng.shuffle(tour)
    windows = [(0, 10**6)]
    arrival, at = {}, 0
    for previous, node in zip([0, *tour], tour, strict=False):
        at += matrix[previous][node]
        arrival[node] = at
    for node in range(1, n):
        half = rng.uniform(0, width) / 2
        windows.append((max(0, int(arrival[node] - half)), int(arrival[node] + half)))
    return "tsptw", TsptwInstance(name, matrix, windows)


def run(
    family: str, name: str, file: Path | None, best: int, how: str, limit: float, seed: int
) -> dict[str, Any]:
    if file is None:
        family, made = generated(name)
        if isinstance(made, TsptwInstance):
            inputs: dict[str, Any] = dict(made.solve_inputs(SCALE))
        else:
            inputs = {"distance_matrix": made}
    elif family == "tsptw":
        inputs = dict(read_tsptw(file).solve_inputs(SCALE))
    else:
        inputs = {"distance_matrix": read_tsplib(file).matrix}
    if how == "solve":
        result: Any = ambling_heron.solve(**inputs, time_limit=int(limit))
    else:
        result = search(**inputs, time_limit=limit, seed=seed)
    if family == "tsptw":
        cost = result.traveling_time / SCALE
        late = result.lateness
    else:
        cost, late = result.distance, 0
    return {
        "set": family,
        "instance": name,
        "n": len(result.route),
        "how": how,
        "limit": limit,
        "seed": seed,
        "lateness": late,
        "cost": cost,
        "best_known": best,
        "gap_percent": 100.0 * (cost - best) / best,
        "descents": result.iterations,
    }


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--limits", type=float, nargs="+", default=[1.0, 10.0])
    parser.add_argument("--how", nargs="+", default=["solve", "search"])
    parser.add_argument("--seeds", type=int, default=1)
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--data", type=Path, default=DATA)
    parser.add_argument("--out", type=Path)
    parser.add_argument(
        "--generated",
        nargs="*",
        default=[],
        help="generated instances (tw400w500, euclid442, atsp323)",
    )
    parser.add_argument("names", nargs="*", help="instances of data/ to run (default: every one)")
    args = parser.parse_args()
    todo: list[tuple[str, str, Path | None, int]] = [
        row for row in instances(args.data) if not args.names or row[1] in args.names
    ]
    if args.generated:
        todo = [row for row in todo if args.names] + [
            ("gen", name, None, 1) for name in args.generated
        ]
    runs = [
        (*row, how, limit, seed)
        for row in todo
        for how in args.how
        for limit in args.limits
        for seed in range(1, args.seeds + 1)
    ]
    with ProcessPoolExecutor(args.jobs) as pool:
        rows = list(pool.map(run, *zip(*runs, strict=True)))
    if args.out:
        args.out.parent.mkdir(parents=True, exist_ok=True)
        with args.out.open("a") as out:
            for row in rows:
                out.write(json.dumps(row) + "\n")
    print(
        f"{'instance':<14} {'n':>4} {'how':<7} {'limit':>5} {'late':>5} {'cost':>10} "
        f"{'best':>8} {'gap %':>7} {'descents':>8}"
    )
    for row in rows:
        print(
            f"{row['instance']:<14} {row['n']:>4} {row['how']:<7} {row['limit']:>5} "
            f"{row['lateness']:>5} {row['cost']:>10.1f} {row['best_known']:>8} "
            f"{row['gap_percent']:>7.2f} {row['descents']:>8}"
        )
    for family in ("tsptw", "tsplib"):
        for how in args.how:
            for limit in args.limits:
                gaps = [
                    r["gap_percent"]
                    for r in rows
                    if r["set"] == family and r["how"] == how and r["limit"] == limit
                ]
                if gaps:
                    print(
                        f"mean gap {family:<6} {how:<7} {limit:>5} s: "
                        f"{statistics.mean(gaps):.3f} % over {len(gaps)} runs",
                        file=sys.stdout,
                    )


if __name__ == "__main__":
    main()
