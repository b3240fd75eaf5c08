"""Solves a fixed set of seeded instances without a time limit and prints every result as JSON.

Without a limit a result depends only on the inputs, so two builds that must agree bit for bit
(a change that promises not to move any result) can be compared by running this script once
with each and comparing the output files:

    PYTHONPATH=build-a python bench/compare_builds.py > a.json
    PYTHONPATH=build-b python bench/compare_builds.py > b.json
    python bench/compare_builds.py --compare a.json b.json

Instances: distances alone, late days with and without operating hours (up to 500 locations, and
open one second a day), descents from kicked local optima, long jobs under short hours, windows open until 9999, distances with
"no road" sentinels or past 32 bits (bench/hostile.py), and the TSPTW files of data/ mapped as
ambling_heron_tools.readers maps them (read from this checkout, so a build without the package
installed runs it too; it needs vrplib).
"""

from __future__ import annotations

import argparse
import json
import random
import sys
from collections.abc import Iterator
from pathlib import Path
from typing import Any

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT))
sys.path.insert(0, str(ROOT / "bench"))

import hostile  # noqa: E402
from end_to_end import late_day, random_matrix  # noqa: E402

import ambling_heron  # noqa: E402
from ambling_heron_tools.readers import read_tsptw  # noqa: E402

MONDAY = 1_704_067_200


def long_jobs(n: int, seed: int) -> dict[str, Any]:
    """Jobs of up to 20 days of open time under 1-3 h hours, in windows of days to weeks."""
    rng = random.Random(seed)
    opens = rng.randint(0, 16) * 3600
    hours = (opens, opens + rng.randint(1, 3) * 3600)
    windows = []
    for _ in range(n):
        start = MONDAY + rng.randint(0, 5 * 86_400)
        spans = sorted(rng.sample(range(1, 60), 2 * rng.randint(1, 2)))
        windows.append(
            [
                (start + a * 86_400, start + b * 86_400)
                for a, b in zip(spans[::2], spans[1::2], strict=False)
            ]
        )
    return {
        "distance_matrix": random_matrix(n, seed),
        "duration_matrix": [[rng.randint(0, 7200) for _ in range(n)] for _ in range(n)],
        "job_durations": [rng.randint(0, 20 * (hours[1] - hours[0])) for _ in range(n)],
        "time_windows": windows,
        "operation_times": hours,
    }


def relabelled(inputs: dict[str, Any], route: list[int]) -> dict[str, Any]:
    """The inputs with location route[k] renamed k, on both axes of the matrices."""
    out = dict(inputs)
    for name in ("distance_matrix", "duration_matrix"):
        if inputs.get(name) is not None:
            matrix = inputs[name]
            out[name] = [[matrix[a][b] for b in route] for a in route]
    for name in ("job_durations", "time_windows"):
        if inputs.get(name) is not None:
            out[name] = [inputs[name][k] for k in route]
    return out


def kicked(inputs: dict[str, Any], seed: int, kicks: int) -> Iterator[dict[str, Any]]:
    """The inputs relabelled so that kicks of their local optimum are the identity route, as the
    companion's search starts its descents: two neighbouring segments within 50 positions of the
    descent's result exchanged."""
    rng = random.Random(seed)
    optimum = list(ambling_heron.solve(**inputs).route)
    n = len(optimum)
    for _ in range(kicks):
        width = min(n, 50)
        start = rng.randint(0, n - width)
        a, b, c = sorted(rng.sample(range(start + 1, start + width), 3))
        route = optimum[:a] + optimum[b:c] + optimum[a:b] + optimum[c:]
        yield relabelled(inputs, route)


def instances() -> Iterator[tuple[str, dict[str, Any]]]:
    for n in (5, 10, 20, 50, 100, 200):
        for seed in range(20 if n <= 50 else 6):
            yield f"distance n={n} seed={seed}", {"distance_matrix": random_matrix(n, seed)}
    for n in (5, 10, 30, 60, 100):
        for seed in range(16 if n <= 30 else 4):
            inputs = late_day(n, seed)
            yield f"late day n={n} seed={seed}", inputs
            yield f"late day without hours n={n} seed={seed}", {**inputs, "operation_times": None}
    for seed in range(2):
        yield f"late day n=500 seed={seed}", late_day(500, seed)
    for n in (10, 20, 30):
        for seed in range(3):
            inputs = {**late_day(n, seed), "operation_times": (8 * 3600, 8 * 3600 + 1)}
            yield f"late day open one second n={n} seed={seed}", inputs
    for n in (4, 6, 10, 16):
        for seed in range(16):
            yield f"long jobs n={n} seed={seed}", long_jobs(n, seed)
    # Where the search used to evaluate in full: n times a window's span past the instant range
    # (from n = 35 with a window to 9999), tours that may pass 2^64 - 1; entries past 32 bits.
    for n in (40, 60):
        for seed in range(3):
            yield f"window to 9999 n={n} seed={seed}", hostile.far_window(n, seed)
            yield f"three windows to 9999 n={n} seed={seed}", hostile.several_far(n, seed)
            yield f"to 9999 one open second n={n} seed={seed}", hostile.far_one_open_second(n, seed)
    for n in (60, 200):
        for seed in range(2):
            yield f"legs of 10^17 on every 7th row n={n} seed={seed}", hostile.legs_of_1e17(n, seed)
            yield f"no road n={n} seed={seed}", hostile.no_road(n, seed)
            yield f"entries past 32 bits n={n} seed={seed}", hostile.past_32_bits(n, seed)
    # Descents from kicked local optima: distances (some of 16 bits, some past them), late days,
    # and days that stay on time.
    for n, high, seed in ((150, 1000, 0), (300, 1000, 1), (300, 200_000, 2)):
        rng = random.Random(seed)
        inputs = {"distance_matrix": [[rng.randint(1, high) for _ in range(n)] for _ in range(n)]}
        for k, kick in enumerate(kicked(inputs, seed, 4)):
            yield f"kicked distance n={n} high={high} kick={k}", kick
    for n, seed in ((60, 0), (120, 1)):
        for k, kick in enumerate(kicked(late_day(n, seed), seed, 3)):
            yield f"kicked late day n={n} kick={k}", kick
    for n, seed in ((60, 2), (120, 3)):
        week = {**late_day(n, seed), "operation_times": None}
        week["time_windows"] = [
            [(MONDAY, MONDAY + 7 * 86_400)] for _ in range(len(week["distance_matrix"]))
        ]
        for k, kick in enumerate(kicked(week, seed, 3)):
            yield f"kicked day on time n={n} kick={k}", kick
    for file in sorted((ROOT / "data" / "tsptw").glob("*/*.tsptw")):
        instance = read_tsptw(file)
        if len(instance.matrix) <= 101:
            yield f"tsptw {file.stem}", dict(instance.solve_inputs(1000))


def outcome(result: ambling_heron.PyOutput) -> dict[str, Any]:
    figures = [
        "route",
        "distance",
        "lateness",
        "duration",
        "working_time",
        "waiting_time",
        "traveling_time",
        "start_time",
        "end_time",
        "iterations",
    ]
    record: dict[str, Any] = {name: getattr(result, name) for name in figures}
    schedule = result.schedule
    record["schedule"] = (
        None
        if schedule is None
        else [
            [type(ev).__name__, getattr(ev._0, "location", None), list(ev._0.window)]
            for ev in schedule
        ]
    )
    return record


def main() -> None:
    parser = argparse.ArgumentParser(
        description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter
    )
    parser.add_argument("--compare", nargs=2, metavar="FILE", help="compare two earlier outputs")
    args = parser.parse_args()
    if args.compare:
        first, second = (json.loads(Path(name).read_text()) for name in args.compare)
        differ = [name for name in first if first[name] != second.get(name)]
        print(
            f"{len(first)} instances, {len(differ)} differ{': ' if differ else ''}{', '.join(differ)}"
        )
        sys.exit(1 if differ or first.keys() != second.keys() else 0)
    print(
        json.dumps({name: outcome(ambling_heron.solve(**inputs)) for name, inputs in instances()})
    )


if __name__ == "__main__":
    main()
