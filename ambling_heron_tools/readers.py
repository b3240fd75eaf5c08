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

import csv
import math
import re
from dataclasses import dataclass, field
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


@dataclass
class _Section:
    """A *_SECTION of a file: the line of its name and its data lines, with their numbers."""

    name: str
    line: int
    rows: list[tuple[int, str]] = field(default_factory=list)

    def where(self) -> str:
        if not self.rows:
            return f"{self.name} (line {self.line})"
        return f"{self.name} (lines {self.rows[0][0]}-{self.rows[-1][0]})"


@dataclass
class _File:
    """A TSPLIB-style file laid out, nothing of its body converted yet: header fields with
    their line numbers, and sections."""

    path: str
    header: dict[str, tuple[int, str]]
    sections: dict[str, _Section]

    def fail(self, message: str) -> ValueError:
        return ValueError(f"{self.path}: {message}")

    def field(self, name: str) -> str | None:
        entry = self.header.get(name)
        return None if entry is None else entry[1].upper()


def _layout(path: str | Path, text: str) -> _File:
    """The header and sections of a file, as vrplib reads them: 'KEY : value' lines, then
    sections that each run to the next section or EOF."""
    header: dict[str, tuple[int, str]] = {}
    sections: dict[str, _Section] = {}
    current: _Section | None = None
    layout = _File(str(path), header, sections)
    for number, raw in enumerate(text.splitlines(), 1):
        line = raw.strip()
        if not line:
            continue
        if line == "EOF":
            break
        name = line.rstrip(" :")
        if name.endswith("_SECTION") and " " not in name:
            if name in sections:
                raise layout.fail(f"line {number}: a second {name}")
            current = sections[name] = _Section(name, number)
        elif current is not None:
            if ":" in line:
                raise layout.fail(
                    f"line {number}: '{line}' inside {current.name}: header lines "
                    "('KEY : value') come before the first section"
                )
            current.rows.append((number, line))
        elif ":" in line:
            key, _, value = line.partition(":")
            key = key.strip().upper()
            if key in header:
                raise layout.fail(
                    f"line {number}: a second {key} (the first is on line {header[key][0]})"
                )
            header[key] = (number, value.strip())
        else:
            raise layout.fail(
                f"line {number}: '{line[:60]}' is neither a header line ('KEY : value') nor a "
                "section name"
            )
    return layout


def _dimension(layout: _File) -> int:
    if "DIMENSION" not in layout.header:
        raise layout.fail(
            "the header has no DIMENSION: expected a line 'DIMENSION : <number of nodes>'"
        )
    line, value = layout.header["DIMENSION"]
    if not re.fullmatch(r"\+?\d+", value) or int(value) < 1:
        raise layout.fail(
            f"line {line}: DIMENSION is '{value}': expected a whole number of nodes, at least 1"
        )
    return int(value)


def _kind(layout: _File) -> str | None:
    """The file's TYPE, or TSPTW for a file without one that gives time windows."""
    kind = layout.field("TYPE")
    if kind is None and "TIME_WINDOW_SECTION" in layout.sections:
        return "TSPTW"
    return kind


def _numbers(layout: _File, section: _Section, per_row: int | None) -> int:
    """Checks that every token of a section is a number, `per_row` of them on every line
    when given; returns the count of numbers."""
    count = 0
    for number, line in section.rows:
        tokens = line.split()
        if per_row is not None and len(tokens) != per_row:
            raise layout.fail(
                f"line {number}, in {section.name}: '{line[:60]}' has {len(tokens)} values: "
                f"expected {per_row}"
            )
        for token in tokens:
            try:
                float(token)
            except ValueError:
                raise layout.fail(
                    f"line {number}, in {section.name}: '{token}' is not a number"
                ) from None
        count += len(tokens)
    return count


def _section(layout: _File, name: str, why: str) -> _Section:
    if name not in layout.sections:
        raise layout.fail(f"no {name}: {why}")
    return layout.sections[name]


def _check_full_matrix(layout: _File, dimension: int) -> None:
    edge_format = layout.field("EDGE_WEIGHT_FORMAT")
    if edge_format != "FULL_MATRIX":
        line = layout.header.get("EDGE_WEIGHT_FORMAT", (0, ""))[0]
        raise layout.fail(
            f"{f'line {line}: ' if line else ''}EDGE_WEIGHT_FORMAT is {edge_format}: expected "
            "FULL_MATRIX (explicit weights are read as a full matrix only)"
        )
    section = _section(
        layout, "EDGE_WEIGHT_SECTION", f"a FULL_MATRIX file gives its {dimension}^2 weights there"
    )
    count = _numbers(layout, section, None)
    if count != dimension * dimension:
        line = layout.header["DIMENSION"][0]
        raise layout.fail(
            f"{section.where()} has {count} numbers: DIMENSION {dimension} (line {line}) "
            f"needs {dimension * dimension}, a full matrix of {dimension} rows"
        )


def _check_rows(layout: _File, name: str, dimension: int, per_row: int, why: str) -> None:
    section = _section(layout, name, why)
    _numbers(layout, section, per_row)
    if len(section.rows) != dimension:
        line = layout.header["DIMENSION"][0]
        raise layout.fail(
            f"{section.where()} has {len(section.rows)} lines: DIMENSION (line {line}) says "
            f"{dimension} nodes, one line each"
        )


def _vrplib_text(layout: _File, text: str, dimension: int) -> str:
    """The file's text in the layout vrplib reads: a FULL_MATRIX one row per line (ATSP files
    of TSPLIB wrap rows over several lines) and an EDGE_WEIGHT_TYPE (some TSPTW files give
    only the format). Runs only after the body was checked against DIMENSION."""
    lines = text.splitlines()
    section = layout.sections.get("EDGE_WEIGHT_SECTION")
    if section is not None and section.rows:
        values = " ".join(row for _, row in section.rows).split()
        rows = [" ".join(values[k * dimension : (k + 1) * dimension]) for k in range(dimension)]
        first, last = section.rows[0][0] - 1, section.rows[-1][0]
        lines = lines[:first] + rows + lines[last:]
    if "EDGE_WEIGHT_TYPE" not in layout.header and "EDGE_WEIGHT_FORMAT" in layout.header:
        # Header lines come before every section, so the re-laid rows have not moved it.
        lines.insert(layout.header["EDGE_WEIGHT_FORMAT"][0] - 1, "EDGE_WEIGHT_TYPE : EXPLICIT")
    return "\n".join(lines) + "\n"


def _parse(path: str | Path, kind: str) -> tuple[_File, dict[str, Any]]:
    """The file laid out and checked against its DIMENSION, then parsed by vrplib.

    `kind` is "tsplib" or "tsptw": a file of the other kind is refused, with its kind named.
    """
    parse_vrplib = _vrplib().parse.parse_vrplib
    try:
        text = Path(path).read_text()
    except UnicodeDecodeError as error:
        raise ValueError(f"{path}: not a text file ({error})") from None
    layout = _layout(path, text)
    file_kind = _kind(layout)
    if kind == "tsptw" and file_kind != "TSPTW":
        if file_kind in ("TSP", "ATSP"):
            raise layout.fail(
                f"a {file_kind} file (TYPE : {file_kind}), without time windows: read_tsptw "
                "reads TSPTW files; read it with read_tsplib"
            )
        raise layout.fail(
            f"TYPE is {file_kind}: read_tsptw reads TSPTW files (TYPE : TSPTW, with a "
            "TIME_WINDOW_SECTION)"
        )
    if kind == "tsplib" and file_kind not in ("TSP", "ATSP"):
        if file_kind == "TSPTW":
            raise layout.fail(
                "a TSPTW file (TYPE : TSPTW, with a TIME_WINDOW_SECTION): read_tsplib reads TSP "
                "and ATSP files and would drop the time windows; read it with read_tsptw"
            )
        raise layout.fail(f"TYPE is {file_kind}: read_tsplib reads TSP and ATSP files")
    dimension = _dimension(layout)
    edge_type = layout.field("EDGE_WEIGHT_TYPE")
    if kind == "tsplib" and edge_type == "EUC_2D":
        _check_rows(
            layout, "NODE_COORD_SECTION", dimension, 3, "a EUC_2D file gives 'node x y' lines there"
        )
    elif edge_type in ("EXPLICIT", None):
        _check_full_matrix(layout, dimension)
    else:
        raise layout.fail(f"EDGE_WEIGHT_TYPE is {edge_type}: expected EUC_2D or EXPLICIT")
    if kind == "tsptw":
        _check_rows(
            layout,
            "TIME_WINDOW_SECTION",
            dimension,
            3,
            "a TSPTW file gives one 'node ready due' line per node there",
        )
    # EUC_2D distances are rounded here, from the coordinates, as TSPLIB rounds them.
    try:
        data = dict(parse_vrplib(_vrplib_text(layout, text, dimension), compute_edge_weights=False))
    except (ValueError, TypeError, RuntimeError) as error:
        raise layout.fail(f"vrplib could not parse it: {error}") from error
    return layout, data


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
    rounds them) or an ATSP file (EXPLICIT FULL_MATRIX).

    The body is checked against the header before anything is built: a ValueError names the
    file, the line or section, and what is wrong (a DIMENSION that the body does not match, a
    missing section, a value that is not a number, a TSPTW file).
    """
    layout, data = _parse(path, "tsplib")
    name = str(data.get("name", Path(path).stem))
    if layout.field("EDGE_WEIGHT_TYPE") == "EUC_2D":
        points = [(float(x), float(y)) for x, y in data["node_coord"]]
        matrix = [
            [int(math.sqrt((ax - bx) ** 2 + (ay - by) ** 2) + 0.5) for bx, by in points]
            for ax, ay in points
        ]
        return TsplibInstance(name, matrix, points)
    return TsplibInstance(name, _matrix(data["edge_weight"]), None)


def read_tsptw(path: str | Path) -> TsptwInstance:
    """Reads an LKH-3 TSPTW file (FULL_MATRIX edge weights and a TIME_WINDOW_SECTION).

    Checked as read_tsplib() checks its files; a TSP or ATSP file is refused with its kind.
    """
    _, data = _parse(path, "tsptw")
    windows = [(int(ready), int(due)) for ready, due in data["time_window"]]
    return TsptwInstance(
        str(data.get("name", Path(path).stem)), _matrix(data["edge_weight"]), windows
    )


@dataclass(frozen=True)
class KnownValue:
    """One row of a set's best_known.csv: the instance, its file and its best-known value."""

    name: str
    """The file's stem for a row that names its file ("berlin52" for "berlin52.tsp"), else the
    instance as written ("n20w20.001", whose file is n20w20.001.tsptw)."""
    instance: str
    """The row's instance column as written."""
    file: Path
    """The instance's file, which a set of data/ may not hold."""
    value: int
    """The best_known column, or the optimum column where the table has that."""
    family: str
    """"tsplib" for a table under a tsplib folder, else "tsptw"."""


def read_best_known(data: str | Path) -> list[KnownValue]:
    """Every row of every best_known.csv below the folder `data`, tables in the order of their
    paths, rows in the order of their table. Needs no extra."""
    known = []
    for table in sorted(Path(data).glob("**/best_known.csv")):
        family = "tsplib" if "tsplib" in table.parts else "tsptw"
        with table.open(newline="") as rows:
            for row in csv.DictReader(rows):
                instance = row["instance"]
                value = int(row.get("best_known") or row["optimum"])
                if (table.parent / instance).exists():
                    name, file = Path(instance).stem, table.parent / instance
                else:
                    name, file = instance, table.parent / f"{instance}.tsptw"
                known.append(KnownValue(name, instance, file, value, family))
    return known
