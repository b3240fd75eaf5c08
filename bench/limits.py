"""How a time limit plays out: descents per second by size, how far past the limit a call runs
(the clock is read before each descent and each sweep, and, with a limit, within scans; the final
schedule is recorded after it), and the wall time of a 1 s limit on hostile inputs (bench/hostile.py),
each call in a child process with a timeout.

    python bench/limits.py [--limit 5] [--sizes 200 500 1000 2000] [--timeout 300] [--only hostile]

The figure for hostile inputs: no call past 3 s at up to 2,000 locations.
"""

from __future__ import annotations

import argparse
import json
import os
import statistics
import subprocess
import sys
import time

import hostile
from end_to_end import late_day, random_matrix

import ambling_heron


def inputs(n: int, windows: bool) -> dict[str, object]:
    return late_day(n, 42) if windows else {"distance_matrix": random_matrix(n, 42)}


def usual(limit: int, repeat: int) -> None:
    print(f"descents per second within time_limit={limit}")
    for n in (20, 50, 100, 200, 500, 1000):
        row = []
        for windows in (False, True):
            result = ambling_heron.solve(**inputs(n, windows), time_limit=limit)
            row.append(f"{result.iterations / (result.time_taken_microseconds / 1e6):9.2f}")
        print(f"  n={n:5}: distance only {row[0]}/s   late day {row[1]}/s")

    print(f"time past a 1 s limit (the search's own measure, median and most of {repeat} runs)")
    for n in (100, 300, 1000, 2000):
        row = []
        for windows in (False, True):
            problem = inputs(n, windows)
            over = []
            for _ in range(repeat):
                result = ambling_heron.solve(**problem, time_limit=1)
                over.append(result.time_taken_microseconds / 1e6 - 1)
            row.append(f"{statistics.median(over):6.2f} s (most {max(over):5.2f} s)")
        print(f"  n={n:5}: distance only {row[0]}   late day {row[1]}")


def child(name: str, n: int) -> None:
    """One family's time_limit=1 call: its wall time as JSON, and whether it failed."""
    problem = hostile.FAMILIES[name](n)
    figures: dict[str, object] = {}
    started = time.perf_counter()
    try:
        ambling_heron.solve(**problem, time_limit=1)
    except BaseException as error:  # the internal error derives from BaseException
        figures["error"] = type(error).__name__
    figures["wall"] = time.perf_counter() - started
    print(json.dumps(figures))


def hostile_runs(sizes: list[int], timeout: float) -> None:
    print("wall time of a time_limit=1 call on hostile inputs (a child process each)")
    print(f"  {'':40}" + "".join(f"{f'n={n}':>15}" for n in sizes))
    worst = 0.0
    for name in hostile.FAMILIES:
        cells = []
        for n in sizes:
            try:
                done = subprocess.run(
                    [sys.executable, __file__, "--child", name, str(n)],
                    capture_output=True,
                    text=True,
                    timeout=timeout,
                    env=os.environ,
                )
            except subprocess.TimeoutExpired:
                cells.append(f"> {timeout:.0f} s")
                worst = max(worst, timeout)
                continue
            if done.returncode != 0:
                cells.append("crashed")
                continue
            figures = json.loads(done.stdout)
            worst = max(worst, figures["wall"])
            cells.append(f"{figures['wall']:.2f} s{'!' if 'error' in figures else ''}")
        print(f"  {name:40}" + "".join(f"{cell:>15}" for cell in cells), flush=True)
    print("  (!: the call fails with the internal error: every tour passes 2^64 - 1)")
    print(f"  longest: {worst:.2f} s, {'within' if worst <= 3 else 'past'} the 3 s of the figure")


def main() -> None:
    parser = argparse.ArgumentParser(
        description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter
    )
    parser.add_argument(
        "--limit", type=int, default=5, help="seconds of the descents-per-second runs"
    )
    parser.add_argument("--repeat", type=int, default=3, help="runs per overrun figure")
    parser.add_argument("--sizes", type=int, nargs="+", default=[200, 500, 1000, 2000])
    parser.add_argument("--timeout", type=float, default=300, help="seconds per hostile call")
    parser.add_argument("--only", choices=["usual", "hostile"])
    parser.add_argument("--child", nargs=2, metavar=("FAMILY", "N"), help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.child:
        child(args.child[0], int(args.child[1]))
        return
    if args.only != "hostile":
        usual(args.limit, args.repeat)
    if args.only != "usual":
        hostile_runs(args.sizes, args.timeout)


if __name__ == "__main__":
    started = time.perf_counter()
    main()
    if "--child" not in sys.argv:
        print(f"({time.perf_counter() - started:.0f} s)")
