"""Calls with a zero time limit from Python at 1,000 locations: conversion of the inputs, set-up
and the recording of the identity route, with no descent. Distances alone and a day of stops
under hours (bench/end_to_end.py's late_day), given as lists and as int64 numpy arrays.

Prints one line per case; with --append FILE adds them to a Google Benchmark JSON file (the one
`make bench` writes) as entries named python_zero_limit/<inputs>/<given as>, median of the
calls, and /<suffix> after that with --suffix (`make bench` runs it once more under
GLIBC_TUNABLES that keep freed memory in the process, as kept_memory: much of such a call is
the system's faulting in of the memory that the last call gave back).
"""

from __future__ import annotations

import argparse
import json
import statistics
import time
from pathlib import Path
from typing import Any

import numpy as np
from end_to_end import late_day, random_matrix

import ambling_heron

ARRAYS = ("distance_matrix", "duration_matrix", "job_durations")


def cases() -> dict[str, dict[str, Any]]:
    distances = {"distance_matrix": random_matrix(1000, 42)}
    timed = late_day(1000, 42)
    made = {}
    for name, inputs in (("distances", distances), ("timed", timed)):
        made[f"{name}/lists"] = inputs
        made[f"{name}/numpy"] = {
            key: np.array(value, dtype=np.int64) if key in ARRAYS else value
            for key, value in inputs.items()
        }
    return made


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--calls", type=int, default=21)
    parser.add_argument("--append", type=Path, help="a Google Benchmark JSON file to extend")
    parser.add_argument("--suffix", help="a last part of every entry's name")
    args = parser.parse_args()
    suffix = f"/{args.suffix}" if args.suffix else ""
    entries = []
    for name, inputs in cases().items():
        times = []
        for _ in range(args.calls):
            started = time.perf_counter()
            ambling_heron.solve(**inputs, time_limit=0)
            times.append(time.perf_counter() - started)
        median = statistics.median(times) * 1e3
        label = f"{name}{suffix}"
        print(f"zero limit, n=1000, {label:28}: {median:7.2f} ms (median of {args.calls})")
        entries.append(
            {
                "name": f"python_zero_limit/{label}",
                "run_name": f"python_zero_limit/{label}",
                "run_type": "aggregate",
                "aggregate_name": "median",
                "iterations": args.calls,
                "real_time": median,
                "cpu_time": median,
                "time_unit": "ms",
            }
        )
    if args.append:
        data = json.loads(args.append.read_text())
        written = {entry["name"] for entry in entries}
        data["benchmarks"] = [
            entry for entry in data.get("benchmarks", []) if entry["name"] not in written
        ] + entries
        args.append.write_text(json.dumps(data, indent=2) + "\n")


if __name__ == "__main__":
    main()
