"""How a time limit plays out: descents per second by size, and how far past the limit a call
runs (the search checks the limit only before each descent and each sweep, and the final
schedule is recorded after it).

    python bench/limits.py [--limit 5]
"""

from __future__ import annotations

import argparse
import statistics
import time

from end_to_end import late_day, random_matrix

import ambling_heron


def inputs(n: int, windows: bool) -> dict[str, object]:
    return late_day(n, 42) if windows else {"distance_matrix": random_matrix(n, 42)}


def main() -> None:
    parser = argparse.ArgumentParser(
        description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter
    )
    parser.add_argument(
        "--limit", type=int, default=5, help="seconds of the descents-per-second runs"
    )
    parser.add_argument("--repeat", type=int, default=3, help="runs per overrun figure")
    args = parser.parse_args()

    print(f"descents per second within time_limit={args.limit}")
    for n in (20, 50, 100, 200, 500, 1000):
        row = []
        for windows in (False, True):
            result = ambling_heron.solve(**inputs(n, windows), time_limit=args.limit)
            row.append(f"{result.iterations / (result.time_taken_microseconds / 1e6):9.2f}")
        print(f"  n={n:5}: distance only {row[0]}/s   late day {row[1]}/s")

    print(
        f"time past a 1 s limit (the search's own measure, median and most of {args.repeat} runs)"
    )
    for n in (100, 300, 1000):
        row = []
        for windows in (False, True):
            problem = inputs(n, windows)
            over = []
            for _ in range(args.repeat):
                result = ambling_heron.solve(**problem, time_limit=1)
                over.append(result.time_taken_microseconds / 1e6 - 1)
            row.append(f"{statistics.median(over):6.2f} s (most {max(over):5.2f} s)")
        print(f"  n={n:5}: distance only {row[0]}   late day {row[1]}")


if __name__ == "__main__":
    started = time.perf_counter()
    main()
    print(f"({time.perf_counter() - started:.0f} s)")
