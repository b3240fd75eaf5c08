"""End-to-end timings through the Python module.

Prints one descent's wall time for seeded random instances and the number of descents that a
5-second time limit completes at 100 locations, distance only and with time windows; with --out,
writes the same figures to a JSON file as well (which bench/results.py reads).
"""

from __future__ import annotations

import argparse
import json
import random
import time
from pathlib import Path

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
    parser.add_argument("--out", type=Path, help="also write the figures to this JSON file")
    args = parser.parse_args()
    descent_seconds: dict[str, float] = {}
    descents_per_second: dict[str, float] = {}

    print("one descent, no time limit")
    for n in (50, 100, 200):
        matrix = random_matrix(n, 42)
        started = time.perf_counter()
        result = ambling_heron.solve(matrix)
        descent_seconds[f"distance only n={n}"] = time.perf_counter() - started
        print(
            f"  distance only, n={n:4}: {descent_seconds[f'distance only n={n}']:8.3f} s "
            f"(distance {result.distance})"
        )
    for n in (50, 100):
        inputs = late_day(n, 42)
        started = time.perf_counter()
        result = ambling_heron.solve(**inputs)
        descent_seconds[f"time windows n={n}"] = time.perf_counter() - started
        print(
            f"  time windows,  n={n:4}: {descent_seconds[f'time windows n={n}']:8.3f} s "
            f"(lateness {result.lateness} s)"
        )

    print(f"descents completed with time_limit={args.limit} at n=100")
    result = ambling_heron.solve(random_matrix(100, 42), time_limit=args.limit)
    descents_per_second["distance only n=100"] = result.iterations / args.limit
    print(
        f"  distance only: {result.iterations} descents, "
        f"{result.iterations / args.limit:.2f} per second"
    )
    result = ambling_heron.solve(**late_day(100, 42), time_limit=args.limit)
    descents_per_second["time windows n=100"] = result.iterations / args.limit
    print(
        f"  time windows:  {result.iterations} descents, "
        f"{result.iterations / args.limit:.2f} per second"
    )
    if args.out:
        figures = {
            "descent_seconds": descent_seconds,
            "descents_per_second": descents_per_second,
            "time_limit_seconds": args.limit,
        }
        args.out.write_text(json.dumps(figures, indent=1) + "\n")


if __name__ == "__main__":
    main()
