"""Writes the results file of `make bench` from the outputs of its two parts.

    python bench/results.py --commit REV SOLVER_JSON END_TO_END_JSON > bench/results/latest.json

SOLVER_JSON is Google Benchmark's JSON output of solver_bench (--benchmark_out); with
repetitions, each benchmark's median is kept, otherwise its one run. END_TO_END_JSON is what
bench/end_to_end.py --out writes. The file records the commit the figures are of (by default
this checkout's, with "-dirty" when it has uncommitted changes; scripts/run-bench takes it before
it builds), the date, the machine as Google Benchmark saw it, and each figure.
"""

from __future__ import annotations

import argparse
import datetime
import json
import subprocess
from pathlib import Path
from typing import Any

ROOT = Path(__file__).resolve().parents[1]


def commit() -> str:
    def git(*args: str) -> str:
        return subprocess.run(
            ["git", *args], cwd=ROOT, capture_output=True, text=True, check=True
        ).stdout.strip()

    head = git("rev-parse", "--short=12", "HEAD")
    return head + ("-dirty" if git("status", "--porcelain", "--untracked-files=no") else "")


def medians(solver: dict[str, Any]) -> dict[str, dict[str, Any]]:
    """Each benchmark's median (or its one run): time in its unit, and its counters."""
    runs = solver["benchmarks"]
    aggregated = any(run.get("aggregate_name") == "median" for run in runs)
    figures: dict[str, dict[str, Any]] = {}
    for run in runs:
        if aggregated and run.get("aggregate_name") != "median":
            continue
        name = run["run_name"] if aggregated else run["name"]
        known = {"real_time", "cpu_time", "time_unit"}
        figures[name] = {
            "real_time": run["real_time"],
            "cpu_time": run["cpu_time"],
            "time_unit": run["time_unit"],
            **{
                key: value
                for key, value in run.items()
                if key not in known and isinstance(value, float) and key != "iterations"
            },
        }
    return figures


def main() -> None:
    parser = argparse.ArgumentParser(
        description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter
    )
    parser.add_argument("solver", type=Path, help="solver_bench's JSON output")
    parser.add_argument("end_to_end", type=Path, help="end_to_end.py's JSON output")
    parser.add_argument("--commit", help="the commit the figures are of")
    args = parser.parse_args()
    solver = json.loads(args.solver.read_text())
    context = solver["context"]
    results = {
        "commit": args.commit or commit(),
        "date": datetime.datetime.now(datetime.timezone.utc).isoformat(timespec="seconds"),
        "machine": {
            "cpus": context.get("num_cpus"),
            "mhz_per_cpu": context.get("mhz_per_cpu"),
            "load_avg": context.get("load_avg"),
            "library_build_type": context.get("library_build_type"),
        },
        "solver_bench": medians(solver),
        "end_to_end": json.loads(args.end_to_end.read_text()),
    }
    print(json.dumps(results, indent=1, sort_keys=False))


if __name__ == "__main__":
    main()
