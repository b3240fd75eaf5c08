"""Solving many instances at once with a process pool.

solve() holds the interpreter lock for the whole search, so threads would take turns; separate
processes run on separate cores. Each worker turns its result into a plain dict, which pickles
(PyOutput objects do not cross process boundaries), with ambling_heron_tools.result_dict.

    python examples/parallel.py [--workers 4] [--time-limit 2] [--instances 8]
"""

from __future__ import annotations

import argparse
import random
import time
from concurrent.futures import ProcessPoolExecutor

import ambling_heron
from ambling_heron_tools import ResultDict, result_dict


def random_instance(seed: int, n: int = 60) -> list[list[int]]:
    rng = random.Random(seed)
    points = [(rng.uniform(0, 1000), rng.uniform(0, 1000)) for _ in range(n)]
    return [
        [round(((ax - bx) ** 2 + (ay - by) ** 2) ** 0.5) for bx, by in points] for ax, ay in points
    ]


def solve_to_dict(seed: int, time_limit: int) -> ResultDict:
    """Runs in a worker process: solve, then keep only plain values."""
    return result_dict(ambling_heron.solve(random_instance(seed), time_limit=time_limit))


def main() -> None:
    parser = argparse.ArgumentParser(
        description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter
    )
    parser.add_argument("--workers", type=int, default=4)
    parser.add_argument("--time-limit", type=int, default=2)
    parser.add_argument("--instances", type=int, default=8)
    args = parser.parse_args()

    started = time.perf_counter()
    with ProcessPoolExecutor(max_workers=args.workers) as pool:
        futures = [
            pool.submit(solve_to_dict, seed, args.time_limit) for seed in range(args.instances)
        ]
        results = [future.result() for future in futures]
    wall = time.perf_counter() - started
    for seed, row in enumerate(results):
        print(f"seed {seed:>3}: distance {row['distance']:>6}, {row['iterations']:>5} descents")
    busy = sum(row["time_taken_microseconds"] for row in results) / 1e6
    print(f"{len(results)} solves, {busy:.1f} s of search in {wall:.1f} s of wall time")


if __name__ == "__main__":
    main()
