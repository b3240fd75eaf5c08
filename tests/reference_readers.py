"""The hand-written TSPLIB and TSPTW parsing that ambling_heron_tools.readers replaced: the
reference its vrplib-based reader is compared with on every file in data/.
"""

from __future__ import annotations

import math
from pathlib import Path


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


def read_tsptw(path: str | Path) -> tuple[str, list[list[int]], list[tuple[int, int]]]:
    """Reads an LKH-3 TSPTW file (FULL_MATRIX edge weights and a TIME_WINDOW_SECTION)."""
    path = Path(path)
    header, sections = _sections(path)
    n = int(header["DIMENSION"])
    values = _numbers(sections["EDGE_WEIGHT_SECTION"])
    matrix = [values[row * n : (row + 1) * n] for row in range(n)]
    windows = []
    for line in sections["TIME_WINDOW_SECTION"][:n]:
        _, ready, due = line.split()
        windows.append((int(float(ready)), int(float(due))))
    return header.get("NAME", path.stem), matrix, windows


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
        matrix = [
            [int(math.sqrt((ax - bx) ** 2 + (ay - by) ** 2) + 0.5) for bx, by in points]
            for ax, ay in points
        ]
        return matrix, points
    values = _numbers(sections["EDGE_WEIGHT_SECTION"])
    return [values[row * n : (row + 1) * n] for row in range(n)], None
