"""Beyond one core and one machine, on Dask distributed: many instances at once, and many
restarts of one instance.

One call of solve() searches on one core. With a time limit it restarts from random routes until
the limit passes, so k calls of the same instance with the same limit, on k cores, give k times
the restarts in the same wall time; keeping the best of them by the module's own order (lateness,
traveling time, duration, waiting time, distance) is what one call of k times the limit would
have kept of its own restarts.

    pip install ".[cluster]"
    python examples/cluster.py                       # a local cluster of 2 worker processes
    python examples/cluster.py --workers 4 --restarts 4 --time-limit 5 n100w40.001 kroA100
    python examples/cluster.py --scheduler tcp://scheduler:8786    # join a running cluster

Every worker needs ambling_heron installed (pip install . on each machine). Results cross the
network as plain dicts: PyOutput objects do not pickle, and neither does the module's internal
error, whose class is not a module attribute, so a worker turns a failure into a dict too.
"""

from __future__ import annotations

import argparse
import time
from typing import Any

from dask.distributed import Client, LocalCluster

import ambling_heron
from benchmark_instances import DEFAULT_DATA, SCALE, best_known
from readers import read_tsplib, read_tsptw
from solve_inputs import SolveInputs


def load(name: str) -> SolveInputs:
    """The solve() inputs of a bundled instance: TSPTW files mapped as readers.py explains."""
    file, _ = best_known(DEFAULT_DATA)[name]
    if file.suffix == ".tsptw":
        return read_tsptw(file).solve_inputs(SCALE)
    matrix, _ = read_tsplib(file)
    return {"distance_matrix": matrix}


def internal_error_type() -> type[BaseException]:
    """The module's internal error, which is not a module attribute: from a call that must fail."""
    try:
        ambling_heron.solve([])
    except BaseException as error:  # noqa: B036 - the type derives from BaseException
        return type(error)
    raise AssertionError("an empty matrix must fail")


def solve_to_dict(name: str, inputs: SolveInputs, time_limit: int) -> dict[str, Any]:
    """Runs on a worker: one solve, kept as plain values (or the failure's message)."""
    try:
        result = ambling_heron.solve(**inputs, time_limit=time_limit)
    except internal_error_type() as error:
        return {"instance": name, "error": str(error)}
    return {
        "instance": name,
        "route": result.route,
        "distance": result.distance,
        "lateness": result.lateness,
        "traveling_time": result.traveling_time,
        "duration": result.duration,
        "waiting_time": result.waiting_time,
        "descents": result.iterations,
    }


def rank(row: dict[str, Any]) -> tuple[int, ...]:
    """The module's order of solutions: the time figures first when there are any."""
    figures = ("lateness", "traveling_time", "duration", "waiting_time")
    return tuple(row[name] for name in figures if row[name] is not None) + (row["distance"],)


def best_of(rows: list[dict[str, Any]]) -> dict[str, Any]:
    """The best of several solves of one instance; ties keep the first, as the search does."""
    solved = [row for row in rows if "error" not in row]
    if not solved:
        return rows[0]
    best = min(solved, key=rank)
    return {**best, "descents": sum(row["descents"] for row in solved), "solves": len(solved)}


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("names", nargs="*", default=["n20w20.001", "n40w40.001", "berlin52"],
                        help="bundled instances (see benchmark_instances.py)")
    parser.add_argument("--scheduler", help="address of a running Dask scheduler to join")
    parser.add_argument("--workers", type=int, default=2, help="worker processes of the local cluster")
    parser.add_argument("--restarts", type=int, default=2, help="solves of each instance, best kept")
    parser.add_argument("--time-limit", type=int, default=1, help="seconds per solve")
    args = parser.parse_args()

    if args.scheduler:
        client = Client(args.scheduler)
    else:
        cluster = LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                               dashboard_address=None)
        client = Client(cluster)
    with client:
        started = time.perf_counter()
        # pure=False: identical calls are separate solves with their own random restarts.
        futures = {name: [client.submit(solve_to_dict, name, load(name), args.time_limit, pure=False)
                          for _ in range(args.restarts)]
                   for name in args.names}
        results = {name: best_of(client.gather(runs)) for name, runs in futures.items()}
        wall = time.perf_counter() - started
    for name, row in results.items():
        if "error" in row:
            print(f"{name:<14} failed: {row['error']}")
            continue
        late = "-" if row["lateness"] is None else row["lateness"]
        cost = row["distance"] if row["traveling_time"] is None else row["traveling_time"] / SCALE
        print(f"{name:<14} lateness {late!s:>4}  cost {cost:>10.1f}  best of {row['solves']} solves, "
              f"{row['descents']} descents")
    print(f"{len(args.names)} instances x {args.restarts} solves of {args.time_limit} s in {wall:.1f} s")


if __name__ == "__main__":
    main()
