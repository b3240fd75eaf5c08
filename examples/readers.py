"""Readers for the standard benchmark formats, and the mapping of a TSPTW instance onto solve().

TSPTW files (LKH-3's TSPLIB-like format) describe the standard problem: a fixed depot (node 1)
where the tour starts at time 0, service at node j starting within [a_j, b_j], and the sum of
travel times as the objective. solve() models something else: a job duration per location,
lateness measured when the job ends against the end of the location's last window, and a route
that may start anywhere (its schedule starts at the first window of its first location). A job
of length zero does nothing at all, so zero job durations would switch the windows off.

The mapping below makes zero lateness mean exactly a feasible tour:

- scale every time by K >= n + 1 (K = 1000 serves every file in data/);
- give every job 1 s, so windows take effect, and the n one-second jobs add less than K;
- give location j the window [K*a_j, K*b_j + K - 1]: a job that starts at K*t ends at K*t + k + 1
  after k earlier one-second jobs, which is within the window exactly when t <= b_j;
- give the depot the window [K*a_0, K*a_0 + 1], so that only routes starting there are on time.

Then traveling_time / K is the tour's cost in the file's units.
"""

from __future__ import annotations

import math
from dataclasses import dataclass
from pathlib import Path

from solve_inputs import SolveInputs

EPOCH = 1_704_067_200  # time 0 of a TSPTW file: 2024-01-01 00:00 UTC


@dataclass
class TsptwInstance:
    """A TSPTW file: travel times (also the distances) and one (ready, due) window per node."""

    name: str
    matrix: list[list[int]]
    windows: list[tuple[int, int]]

    def solve_inputs(self, scale: int = 1000) -> SolveInputs:
        """The keyword arguments of solve() under the mapping in this module's docstring."""
        n = len(self.matrix)
        if scale < n + 1:
            raise ValueError(f"the scale must be at least n + 1 = {n + 1}")
        windows = []
        for node, (ready, due) in enumerate(self.windows):
            start = EPOCH + scale * ready
            end = start + 1 if node == 0 else EPOCH + scale * due + scale - 1
            windows.append([(start, end)])
        return {
            "distance_matrix": self.matrix,
            "duration_matrix": [[scale * value for value in row] for row in self.matrix],
            "job_durations": [1] * n,
            "time_windows": windows,
        }


def _numbers(lines: list[str]) -> list[int]:
    return [int(float(token)) for line in lines for token in line.split()]


def _sections(path: Path) -> tuple[dict[str, str], dict[str, list[str]]]:
    """Header fields and the lines of each *_SECTION of a TSPLIB-style file."""
    header: dict[str, str] = {}
    sections: dict[str, list[str]] = {}
    current: list[str] | None = None
    for raw in path.read_text().splitlines():
        line = raw.strip()
        if not line or line == "EOF":
            continue
        if ":" in line:  # data lines never hold a colon
            name, _, value = line.partition(":")
            header[name.strip()] = value.strip()
            current = None
        elif line.endswith("_SECTION"):
            current = sections.setdefault(line, [])
        elif current is not None:
            current.append(line)
    return header, sections


def read_tsptw(path: str | Path) -> TsptwInstance:
    """Reads an LKH-3 TSPTW file (FULL_MATRIX edge weights and a TIME_WINDOW_SECTION)."""
    path = Path(path)
    header, sections = _sections(path)
    n = int(header["DIMENSION"])
    values = _numbers(sections["EDGE_WEIGHT_SECTION"])
    matrix = [values[row * n:(row + 1) * n] for row in range(n)]
    windows = []
    for line in sections["TIME_WINDOW_SECTION"][:n]:
        _, ready, due = line.split()
        windows.append((int(float(ready)), int(float(due))))
    return TsptwInstance(header.get("NAME", path.stem), matrix, windows)


def read_tsplib(path: str | Path) -> tuple[list[list[int]], list[tuple[float, float]] | None]:
    """Reads a TSPLIB TSP (EUC_2D, rounded with nint) or ATSP (FULL_MATRIX) file.

    Returns the distance matrix and, for coordinate files, the coordinates.
    """
    path = Path(path)
    header, sections = _sections(path)
    n = int(header["DIMENSION"])
    if header.get("EDGE_WEIGHT_TYPE") == "EUC_2D":
        points = []
        for line in sections["NODE_COORD_SECTION"][:n]:
            _, x, y = line.split()
            points.append((float(x), float(y)))
        matrix = [[int(math.sqrt((ax - bx) ** 2 + (ay - by) ** 2) + 0.5) for bx, by in points]
                  for ax, ay in points]
        return matrix, points
    values = _numbers(sections["EDGE_WEIGHT_SECTION"])
    return [values[row * n:(row + 1) * n] for row in range(n)], None
