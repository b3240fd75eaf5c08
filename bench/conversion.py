"""Times the conversion of a distance matrix, as lists and as numpy arrays, for several builds.

The conversion alone: a duration matrix that is not a sequence fails right after the distance
matrix is converted, before any search. Each build runs in its own interpreter, the builds
alternating, and the medians are printed side by side with their ratio to the first build:

    python bench/conversion.py /work/base/.venv/base/bin/python .venv/3.11/bin/python
"""

from __future__ import annotations

import argparse
import json
import statistics
import subprocess
import sys
import time

FAMILIES = ["list", "numpy int64", "numpy uint32", "list of numpy rows"]


def make(family: str, n: int):  # type: ignore[no-untyped-def]
    import numpy as np

    array = np.random.default_rng(n).integers(0, 10**6, size=(n, n), dtype=np.int64)
    if family == "list":
        return array.tolist()
    if family == "numpy int64":
        return array
    if family == "numpy uint32":
        return array.astype(np.uint32)
    return list(array)


def child(sizes: list[int], repeats: int) -> None:
    import ambling_heron

    figures = {}
    for n in sizes:
        for family in FAMILIES:
            matrix = make(family, n)
            times = []
            for _ in range(repeats):
                started = time.perf_counter()
                try:
                    ambling_heron.solve(matrix, duration_matrix=0)
                except TypeError:
                    pass
                times.append(time.perf_counter() - started)
            figures[f"{family} n={n}"] = min(times)
    print(json.dumps(figures))


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("pythons", nargs="*")
    parser.add_argument("--sizes", type=int, nargs="+", default=[1000, 4000])
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--repeats", type=int, default=3)
    parser.add_argument("--child", action="store_true")
    args = parser.parse_args()
    if args.child:
        child(args.sizes, args.repeats)
        return
    runs: dict[str, list[dict[str, float]]] = {python: [] for python in args.pythons}
    for _ in range(args.rounds):
        for python in args.pythons:
            command = [python, __file__, "--child", "--repeats", str(args.repeats), "--sizes"]
            out = subprocess.run(
                command + [str(n) for n in args.sizes], capture_output=True, text=True, check=True
            )
            runs[python].append(json.loads(out.stdout))
    keys = list(runs[args.pythons[0]][0])
    first = args.pythons[0]
    print("| input | " + " | ".join(args.pythons) + " |")
    print("|---" * (len(args.pythons) + 1) + "|")
    for key in keys:
        medians = [statistics.median(run[key] for run in runs[python]) for python in args.pythons]
        cells = [
            f"{m * 1e3:.1f} ms" + ("" if p == first else f" ({medians[0] / m:.2f}x)")
            for p, m in zip(args.pythons, medians, strict=False)
        ]
        print(f"| {key} | " + " | ".join(cells) + " |")


if __name__ == "__main__":
    sys.exit(main())
