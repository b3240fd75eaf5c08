"""search() against solve() on the repository's benchmark instances, with the same time limit.

solve() with a limit restarts every descent from a random route; search() kicks the best route
it has and descends again, mostly on pieces of the route. Both print the gap to the best-known
value (pip install ".[readers]" for the file readers).

    python examples/search_instances.py --time-limit 2 n200w40.001 ftv70
"""

from __future__ import annotations

import argparse
from pathlib import Path
from typing import Any

import ambling_heron
from ambling_heron_tools import search
from ambling_heron_tools.readers import read_best_known, read_tsplib, read_tsptw

DATA = Path(__file__).resolve().parents[1] / "data"
SCALE = 1000  # the TSPTW readers' time scale: traveling_time / SCALE is the file's cost


def known() -> dict[str, tuple[Path, int]]:
    """Instance name -> (file, best-known value) over every set's best_known.csv."""
    return {known.name: (known.file, known.value) for known in read_best_known(DATA)}


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--time-limit", type=int, default=2)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("names", nargs="*", default=["n200w40.001", "ftv70"])
    args = parser.parse_args()
    table = known()
    for name in args.names:
        if name not in table:
            parser.error(f"unknown instance {name!r}; known: {', '.join(sorted(table))}")
        file, best = table[name]
        if file.suffix == ".tsptw":
            inputs: dict[str, Any] = dict(read_tsptw(file).solve_inputs(SCALE))
        else:
            inputs = {"distance_matrix": read_tsplib(file).matrix}
        solved = ambling_heron.solve(**inputs, time_limit=args.time_limit)
        searched = search(**inputs, time_limit=args.time_limit, seed=args.seed)
        for how, result in (("solve", solved), ("search", searched)):
            cost = (
                result.distance if file.suffix != ".tsptw" else (result.traveling_time or 0) / SCALE
            )
            print(
                f"{name:<12} {how:<7} lateness {result.lateness or 0:>4}  cost {cost:>9.1f}  "
                f"gap {100 * (cost - best) / best:6.2f} %  descents {result.iterations}"
            )


if __name__ == "__main__":
    main()
