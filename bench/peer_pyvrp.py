"""The peer PyVRP on the same instances as bench/search_quality.py, for a side-by-side table.

Needs pyvrp (pip install pyvrp; not a dependency of this project). A TSPTW instance becomes one
vehicle, a depot open over its window and one client per customer with its window; a TSPLIB
instance the same without windows. Prints one JSON line per run.

    python bench/peer_pyvrp.py --limits 1 10 --generated tw400w500 euclid442
"""

from __future__ import annotations

import argparse
import json
import sys
from pathlib import Path
from typing import Any

sys.path.insert(0, str(Path(__file__).resolve().parent))
from search_quality import DATA, generated, instances  # noqa: E402

from ambling_heron_tools.readers import TsptwInstance, read_tsplib, read_tsptw  # noqa: E402


def solve(
    matrix: list[list[int]], windows: list[tuple[int, int]] | None, limit: float, seed: int
) -> tuple[int, bool]:
    from pyvrp import Model
    from pyvrp.stop import MaxRuntime

    model = Model()
    n = len(matrix)
    horizon = windows[0][1] if windows else 10**9
    places = [model.add_location(x=0, y=0) for _ in range(n)]
    model.add_depot(places[0], tw_early=0, tw_late=horizon)
    model.add_vehicle_type(num_available=1, tw_early=0, tw_late=horizon)
    for k in range(1, n):
        early, late = windows[k] if windows else (0, horizon)
        model.add_client(places[k], tw_early=early, tw_late=late)
    for a in range(n):
        for b in range(n):
            if a != b:
                model.add_edge(places[a], places[b], distance=matrix[a][b], duration=matrix[a][b])
    result = model.solve(stop=MaxRuntime(limit), seed=seed, display=False)
    return int(result.cost()), bool(result.is_feasible())


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--limits", type=float, nargs="+", default=[1.0, 10.0])
    parser.add_argument("--generated", nargs="*", default=[])
    parser.add_argument("names", nargs="*")
    args = parser.parse_args()
    todo: list[tuple[str, Any, int]] = []
    for family, name, file, best in instances(DATA):
        if args.names and name not in args.names:
            continue
        made: Any = read_tsptw(file) if family == "tsptw" else read_tsplib(file).matrix
        todo.append((name, made, best))
    todo += [(name, generated(name)[1], 1) for name in args.generated]
    for name, made, best in todo:
        matrix, windows = (
            (made.matrix, made.windows) if isinstance(made, TsptwInstance) else (made, None)
        )
        for limit in args.limits:
            cost, feasible = solve(matrix, windows, limit, 1)
            print(
                json.dumps(
                    {
                        "instance": name,
                        "how": "pyvrp",
                        "limit": limit,
                        "cost": cost,
                        "feasible": feasible,
                        "gap_percent": 100.0 * (cost - best) / best,
                    }
                )
            )


if __name__ == "__main__":
    main()
