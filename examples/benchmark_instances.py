"""Solves the standard benchmark instances in the repository's data/ under a time limit.

TSPTW instances are mapped as ambling_heron_tools.readers explains (pip install ".[readers]"), so that zero lateness means a feasible tour
and traveling_time / K is its cost; TSPLIB instances are solved on distances alone. The table
shows each result next to the best-known value of the set's README.

    python examples/benchmark_instances.py --time-limit 10
    python examples/benchmark_instances.py --time-limit 2 n20w20.001 berlin52
"""

from __future__ import annotations

import argparse
from pathlib import Path

import ambling_heron
from ambling_heron_tools.readers import read_best_known, read_tsplib, read_tsptw

DEFAULT_DATA = Path(__file__).resolve().parents[1] / "data"
SCALE = 1000


def best_known(data: Path) -> dict[str, tuple[Path, int]]:
    """Instance name -> (file, best-known value) over every set's best_known.csv."""
    return {known.name: (known.file, known.value) for known in read_best_known(data)}


def solve_one(file: Path, best: int, time_limit: int) -> dict[str, object]:
    """One instance: its size, what the solver found, and the gap to the best-known value."""
    if file.suffix == ".tsptw":
        instance = read_tsptw(file)
        result = ambling_heron.solve(**instance.solve_inputs(SCALE), time_limit=time_limit)
        assert result.traveling_time is not None and result.lateness is not None
        cost = result.traveling_time / SCALE
        late: object = result.lateness
    else:
        result = ambling_heron.solve(read_tsplib(file).matrix, time_limit=time_limit)
        cost = result.distance
        late = "-"
    return {
        "instance": file.stem,
        "n": len(result.route),
        "lateness": late,
        "cost": cost,
        "best": best,
        "gap": 100.0 * (cost - best) / best,
        "descents": result.iterations,
    }


def main() -> None:
    parser = argparse.ArgumentParser(
        description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter
    )
    parser.add_argument("names", nargs="*", help="instances to solve (default: all)")
    parser.add_argument("--time-limit", type=int, default=5, help="seconds per instance")
    parser.add_argument(
        "--data", type=Path, default=DEFAULT_DATA, help="a folder of sets with best_known.csv files"
    )
    args = parser.parse_args()

    known = best_known(args.data)
    if not known:
        parser.error(f"no best_known.csv under {args.data}")
    unknown = [name for name in args.names if name not in known]
    if unknown:
        parser.error(f"unknown instance {unknown[0]!r}; known: {', '.join(sorted(known))}")
    names = args.names or sorted(known, key=lambda name: (known[name][0].suffix, name))
    missing = [str(known[name][0]) for name in names if not known[name][0].exists()]
    if missing:
        parser.error(f"instance file missing: {missing[0]}")
    print(
        f"{'instance':<14} {'n':>4} {'lateness':>9} {'cost':>12} {'best known':>11} {'gap':>8} {'descents':>9}"
    )
    for name in names:
        file, best = known[name]
        row = solve_one(file, best, args.time_limit)
        print(
            f"{row['instance']:<14} {row['n']:>4} {row['lateness']!s:>9} {row['cost']:>12.1f} "
            f"{row['best']:>11} {row['gap']:>7.1f}% {row['descents']:>9}"
        )


if __name__ == "__main__":
    main()
