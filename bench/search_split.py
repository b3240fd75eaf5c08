"""Descents per second of search() and where one of its iterations spends its time.

For n = 200, 400 and 1,000 (a day of stops with windows, and distances alone) it times, per
kind of step: relabelling the inputs, the module's call (conversion, set-up and the descent) and
turning its result into the caller's labels. Figures go to stdout as JSON lines.

    python bench/search_split.py --sizes 200 400 1000 --seconds 5
"""

from __future__ import annotations

import argparse
import importlib
import json
import random
import time
from typing import Any

import ambling_heron

searching = importlib.import_module("ambling_heron_tools.search")


def instance(n: int, timed: bool) -> dict[str, Any]:
    rng = random.Random(n)
    points = [(rng.uniform(0, 100), rng.uniform(0, 100)) for _ in range(n)]
    distance = [
        [round(((ax - bx) ** 2 + (ay - by) ** 2) ** 0.5) for bx, by in points] for ax, ay in points
    ]
    if not timed:
        return {"distance_matrix": distance}
    day = 1_704_067_200
    order = list(range(n))
    rng.shuffle(order)
    windows: list[list[tuple[int, int]]] = [[]] * n
    at = day
    for k, node in enumerate(order):
        at += 60 * distance[order[k - 1]][node] + 60 if k else 0
        windows[node] = [(at - rng.randint(0, 1800), at + rng.randint(0, 1800))]
    return {
        "distance_matrix": distance,
        "duration_matrix": [[60 * d for d in row] for row in distance],
        "job_durations": [60] * n,
        "time_windows": windows,
    }


def split(n: int, timed: bool, steps: int) -> dict[str, Any]:
    inputs = instance(n, timed)
    made = searching._Instance(
        inputs["distance_matrix"],
        inputs.get("duration_matrix"),
        inputs.get("job_durations"),
        inputs.get("time_windows"),
        None,
    )
    current = made.descend(list(range(n)))
    rng = random.Random(1)
    whole = {"relabel": 0.0, "module": 0.0, "map back": 0.0}
    for _ in range(steps):
        route = searching.kick(current.route, rng)
        t0 = time.perf_counter()
        arguments = made.relabelled(route)
        t1 = time.perf_counter()
        output = ambling_heron.solve(**arguments)
        t2 = time.perf_counter()
        searching._mapped(output, route)
        t3 = time.perf_counter()
        whole["relabel"] += (t1 - t0) / steps
        whole["module"] += (t2 - t1) / steps
        whole["map back"] += (t3 - t2) / steps
    limit0 = time.perf_counter()
    for _ in range(steps):
        ambling_heron.solve(**made.relabelled(current.route), time_limit=0)
    setup = (time.perf_counter() - limit0) / steps
    started = time.perf_counter()
    result = searching.search(**inputs, iterations=steps * 20, seed=1)
    rate = result.iterations / (time.perf_counter() - started)
    return {
        "n": n,
        "inputs": "windows" if timed else "distances",
        "whole descent ms": {k: round(v * 1e3, 3) for k, v in whole.items()},
        "time_limit=0 call ms": round(setup * 1e3, 3),
        "search descents per s": round(rate, 1),
    }


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sizes", type=int, nargs="+", default=[200, 400, 1000])
    parser.add_argument("--steps", type=int, default=10)
    args = parser.parse_args()
    for n in args.sizes:
        for timed in (False, True):
            print(json.dumps(split(n, timed, args.steps)), flush=True)


if __name__ == "__main__":
    main()
