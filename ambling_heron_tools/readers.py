"""TSPLIB (TSP, ATSP) and TSPTW instance files, read with vrplib, mapped onto solve()'s arguments.

Needs vrplib (pip install "ambling_heron[readers]").

TSPTW files (LKH-3's TSPLIB-like format) describe the standard problem: a fixed depot (node 1)
where the tour starts at time 0, service at node j starting within [a_j, b_j], and the sum of
travel times as the objective. solve() models something else: a job duration per location,
lateness measured when the job ends against the end of the location's last window, and a route
that may start anywhere (its schedule starts at the first window of its first location). A job
of length zero does nothing at all, so zero job durations would switch the windows off.

TsptwInstance.solve_inputs() makes zero lateness mean exactly a feasible tour:

- scale every time by K >= n + 1 (K = 1000 serves every bundled file);
- give every job 1 s, so windows take effect, and the n one-second jobs add less than K;
- give location j the window [K*a_j, K*b_j + K - 1]: a job that starts at K*t ends at K*t + k + 1
  after k earlier one-second jobs, which is within the window exactly when t <= b_j;
- give the depot the window [K*a_0, K*a_0 + 1], so that only routes starting there are on time.

Then traveling_time / K is the tour's cost in the file's units.
"""

from __future__ import annotations

import math
import re
from dataclasses import dataclass
from pathlib import Path
from typing import Any

from .inputs import SolveInputs

EPOCH = 1_704_067_200  # time 0 of a TSPTW file: 2024-01-01 00:00 UTC


def _vrplib() -> Any:
    try:
        import vrplib
    except ImportError as error:
        raise ImportError(
            "ambling_heron_tools.readers needs vrplib: "
            "pip install 'ambling_heron[readers]' (or pip install vrplib)"
        ) from error
    return vrplib


def _repaired(text: str) -> str:
    """The file's text in the layout vrplib reads, for the two variants it does not.

    vrplib reads a FULL_MATRIX section one row per line (ATSP files of TSPLIB wrap rows over
    several lines) and needs EDGE_WEIGHT_TYPE (some TSPTW files give only the format).
    """
    dimension = int(re.search(r"^\s*DIMENSION\s*:\s*(\d+)", text, re.M).group(1))  # type: ignore[union-attr]
    if not re.search(r"^\s*EDGE_WEIGHT_TYPE\s*:", text, re.M):
        text = re.sub(
            r"^(\s*EDGE_WEIGHT_FORMAT\s*:)",
            r"EDGE_WEIGHT_TYPE : EXPLICIT\n\1",
            text,
            count=1,
            flags=re.M,
        )
    lines = text.splitlines()
    start = next(k for k, line in enumerate(lines) if line.strip() == "EDGE_WEIGHT_SECTION") + 1
    end = start
    while end < len(lines) and re.fullmatch(r"[\s\d.eE+-]+", lines[end]):
        end += 1
    values = " ".join(lines[start:end]).split()
    rows = [" ".join(values[row * dimension : (row + 1) * dimension]) for row in range(dimension)]
    return "\n".join(lines[:start] + rows + lines[end:]) + "\n"


def _parse(path: str | Path) -> dict[str, Any]:
    vrplib = _vrplib()
    # EUC_2D distances are rounded here, from the coordinates, as TSPLIB rounds them.
    try:
        return dict(vrplib.read_instance(path, compute_edge_weights=False))
    except (ValueError, TypeError):
        from vrplib.parse import parse_vrplib

        return dict(parse_vrplib(_repaired(Path(path).read_text()), compute_edge_weights=False))


def _matrix(values: Any) -> list[list[int]]:
    return [[int(value) for value in row] for row in values]


@dataclass
class TsplibInstance:
    """A TSPLIB TSP or ATSP file: its distances and, for coordinate files, the coordinates."""

    name: str
    matrix: list[list[int]]
    coordinates: list[tuple[float, float]] | None

    def solve_inputs(self) -> SolveInputs:
        """The keyword arguments of solve(): the distances alone."""
        return {"distance_matrix": self.matrix}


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


def read_tsplib(path: str | Path) -> TsplibInstance:
    """Reads a TSPLIB TSP file (EUC_2D, distances rounded to the nearest integer as TSPLIB
    rounds them) or an ATSP file (EXPLICIT FULL_MATRIX)."""
    data = _parse(path)
    name = str(data.get("name", Path(path).stem))
    if data.get("edge_weight_type") == "EUC_2D":
        points = [(float(x), float(y)) for x, y in data["node_coord"]]
        matrix = [
            [int(math.sqrt((ax - bx) ** 2 + (ay - by) ** 2) + 0.5) for bx, by in points]
            for ax, ay in points
        ]
        return TsplibInstance(name, matrix, points)
    if (
        data.get("edge_weight_type") != "EXPLICIT"
        or data.get("edge_weight_format") != "FULL_MATRIX"
    ):
        raise ValueError(f"{path}: expected EUC_2D coordinates or an EXPLICIT FULL_MATRIX")
    return TsplibInstance(name, _matrix(data["edge_weight"]), None)


def read_tsptw(path: str | Path) -> TsptwInstance:
    """Reads an LKH-3 TSPTW file (FULL_MATRIX edge weights and a TIME_WINDOW_SECTION)."""
    data = _parse(path)
    n = int(data["dimension"])
    windows = [(int(ready), int(due)) for ready, due in data["time_window"][:n]]
    return TsptwInstance(
        str(data.get("name", Path(path).stem)), _matrix(data["edge_weight"]), windows
    )
