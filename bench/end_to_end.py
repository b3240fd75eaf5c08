"""End-to-end timings through the Python module.

Prints one descent's wall time for seeded random instances and the number of descents that a
5-second time limit completes at 100 locations, distance only and with time windows.
"""

from __future__ import annotations

import argparse
import random
import time

import ambling_heron


def random_matrix(n: int, seed: int) -> list[list[int]]:
    rng = random.Random(seed)
    return [[0 if a == b else rng.randint(1, 1000) for b in range(n)] for a in range(n)]


def late_day(n: int, seed: int) -> dict[str, object]:
    """Random points, jobs of 5-30 min, one 1-4 h window per location in one 08:00-17:00 day."""
    rng = random.Random(seed)
    points = [(rng.uniform(0, 50_000), rng.uniform(0, 50_000)) for _ in range(n)]
    day = 1_704_067_200 + 8 * 3600
    windows = []
    for _ in range(n):
        width = rng.randint(3600, 4 * 3600)
        start = day + rng.randint(0, 9 * 3600 - width)
        windows.append([(start, start + width)])
    return {
        "distance_matrix": random_matrix(n, seed),
        "duration_matrix": [
            [int(((ax - bx) ** 2 + (ay - by) ** 2) ** 0.5 / (50_000 / 3600)) for bx, by in points]
            for ax, ay in points
        ],
        "job_durations": [rng.randint(300, 1800) for _ in range(n)],
        "time_windows": windows,
        "operation_times": (8 * 3600, 17 * 3600),
    }


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--limit", type=int, default=5, help="time limit of the restart runs, s")
    args = parser.parse_args()

    print("one descent, no time limit")
    for n in (50, 100, 200):
        matrix = random_matrix(n, 42)
        started = time.perf_counter()
        result = ambling_heron.solve(matrix)
        print(
            f"  distance only, n={n:4}: {time.perf_counter() - started:8.3f} s "
            f"(distance {result.distance})"
        )
    for n in (50, 100):
        inputs = late_day(n, 42)
        started = time.perf_counter()
        result = ambling_heron.solve(**inputs)
        print(
            f"  time windows,  n={n:4}: {time.perf_counter() - started:8.3f} s "
            f"(lateness {result.lateness} s)"
        )

    print(f"descents completed with time_limit={args.limit} at n=100")
    result = ambling_heron.solve(random_matrix(100, 42), time_limit=args.limit)
    print(
        f"  distance only: {result.iterations} descents, "
        f"{result.iterations / args.limit:.2f} per second"
    )
    result = ambling_heron.solve(**late_day(100, 42), time_limit=args.limit)
    print(
        f"  time windows:  {result.iterations} descents, "
        f"{result.iterations / args.limit:.2f} per second"
    )


if __name__ == "__main__":
    main()
