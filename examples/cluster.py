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
network as plain values (ambling_heron_tools.solve_plain): PyOutput objects do not pickle, and
neither does the module's internal error, whose class is not a module attribute, so a worker
turns a failure into a plain value too. On one machine, ambling_heron_tools.best_of does the
same with a process pool.
"""

from __future__ import annotations

import argparse
import time

from benchmark_instances import DEFAULT_DATA, SCALE, best_known
from dask.distributed import Client, LocalCluster

from ambling_heron_tools import SolveInputs, solve_plain
from ambling_heron_tools.pool import best_of_outcomes
from ambling_heron_tools.readers import read_tsplib, read_tsptw


def load(name: str) -> SolveInputs:
    """The solve() inputs of a bundled instance: TSPTW files mapped as ambling_heron_tools.readers explains."""
    file, _ = best_known(DEFAULT_DATA)[name]
    if file.suffix == ".tsptw":
        return read_tsptw(file).solve_inputs(SCALE)
    return read_tsplib(file).solve_inputs()


def main() -> None:
    parser = argparse.ArgumentParser(
        description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter
    )
    parser.add_argument(
        "names",
        nargs="*",
        default=["n20w20.001", "n40w40.001", "berlin52"],
        help="bundled instances (see benchmark_instances.py)",
    )
    parser.add_argument("--scheduler", help="address of a running Dask scheduler to join")
    parser.add_argument(
        "--workers", type=int, default=2, help="worker processes of the local cluster"
    )
    parser.add_argument(
        "--restarts", type=int, default=2, help="solves of each instance, best kept"
    )
    parser.add_argument("--time-limit", type=int, default=1, help="seconds per solve")
    args = parser.parse_args()
    known = best_known(DEFAULT_DATA)
    unknown = [name for name in args.names if name not in known]
    if unknown:
        parser.error(f"unknown instance {unknown[0]!r}; known: {', '.join(sorted(known))}")

    if args.scheduler:
        client = Client(args.scheduler)
    else:
        cluster = LocalCluster(
            n_workers=args.workers, threads_per_worker=1, processes=True, dashboard_address=None
        )
        client = Client(cluster)
    with client:
        started = time.perf_counter()
        # pure=False: identical calls are separate solves with their own random restarts.
        futures = {
            name: [
                client.submit(solve_plain, load(name), args.time_limit, pure=False)
                for _ in range(args.restarts)
            ]
            for name in args.names
        }
        outcomes = {name: best_of_outcomes(client.gather(runs)) for name, runs in futures.items()}
        wall = time.perf_counter() - started
    for name, outcome in outcomes.items():
        row = outcome.best
        if row is None:
            print(f"{name:<14} failed: {outcome.failures[0]}")
            continue
        late = "-" if row["lateness"] is None else row["lateness"]
        cost = row["distance"] if row["traveling_time"] is None else row["traveling_time"] / SCALE
        print(
            f"{name:<14} lateness {late!s:>4}  cost {cost:>10.1f}  best of {len(outcome.results)} solves, "
            f"{outcome.descents} descents"
        )
    print(
        f"{len(args.names)} instances x {args.restarts} solves of {args.time_limit} s in {wall:.1f} s"
    )


if __name__ == "__main__":
    main()
