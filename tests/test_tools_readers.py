"""The vrplib-based readers give what the hand-written parsing gave, on every file in data/."""

from pathlib import Path

import pytest
import reference_readers

import ambling_heron
from ambling_heron_tools import result_dict

pytest.importorskip("vrplib")
from ambling_heron_tools.readers import EPOCH, read_tsplib, read_tsptw  # noqa: E402

DATA = Path(__file__).resolve().parents[1] / "data"
TSPTW = sorted(DATA.glob("tsptw/*/*.tsptw"))
TSPLIB = sorted(DATA.glob("tsplib/*.tsp")) + sorted(DATA.glob("tsplib/*.atsp"))


def test_every_instance_file_is_covered():
    assert len(TSPTW) == 11 and len(TSPLIB) == 4


@pytest.mark.parametrize("path", TSPTW, ids=lambda path: path.stem)
def test_tsptw_files_read_as_before(path):
    instance = read_tsptw(path)
    assert (instance.name, instance.matrix, instance.windows) == reference_readers.read_tsptw(path)


@pytest.mark.parametrize("path", TSPLIB, ids=lambda path: path.name)
def test_tsplib_files_read_as_before(path):
    instance = read_tsplib(path)
    assert (instance.matrix, instance.coordinates) == reference_readers.read_tsplib(path)
    assert instance.name == path.stem
    assert instance.solve_inputs() == {"distance_matrix": instance.matrix}


def test_the_mapping_gives_the_same_results():
    path = DATA / "tsptw" / "dumas" / "n20w20.001.tsptw"
    inputs = read_tsptw(path).solve_inputs(1000)
    assert inputs["time_windows"][0] == [
        (EPOCH, EPOCH + 1)
    ]  # only routes from the depot are on time
    assert inputs["job_durations"] == [1] * 21
    solved = result_dict(ambling_heron.solve(**inputs))
    again = result_dict(ambling_heron.solve(**read_tsptw(path).solve_inputs(1000)))
    assert {**solved, "time_taken_microseconds": 0} == {**again, "time_taken_microseconds": 0}
    with pytest.raises(ValueError, match="at least n \\+ 1 = 22"):
        read_tsptw(path).solve_inputs(21)


def test_a_missing_vrplib_says_how_to_install_it(monkeypatch):
    import sys

    monkeypatch.setitem(sys.modules, "vrplib", None)
    with pytest.raises(ImportError, match=r"pip install 'ambling_heron\[readers\]'"):
        read_tsplib(TSPLIB[0])


def test_vrplib_alone_reads_all_but_the_three_files_that_need_the_repair():
    import vrplib

    unread = []
    for path in TSPTW + TSPLIB:
        try:
            vrplib.read_instance(path, compute_edge_weights=False)
        except (ValueError, TypeError):
            unread.append(path.name)
    # ATSP rows wrapped over several lines, and a TSPTW file without EDGE_WEIGHT_TYPE.
    assert sorted(unread) == ["ftv33.atsp", "ftv70.atsp", "n200w100.001.tsptw"]


DUMAS = DATA / "tsptw" / "dumas" / "n20w20.001.tsptw"
BERLIN = DATA / "tsplib" / "berlin52.tsp"
FTV33 = DATA / "tsplib" / "ftv33.atsp"


def edited(path, *changes):
    """The file's lines with changes: (line number, new text) replaces a line, new text None
    removes it, and a negative line number inserts the text before line -number."""
    lines = path.read_text().splitlines()
    for number, text in sorted(changes, key=lambda change: -abs(change[0])):
        if number < 0:
            lines.insert(-number - 1, text)
        elif text is None:
            del lines[number - 1]
        else:
            lines[number - 1] = text
    return "\n".join(lines) + "\n"


# (file, changes, reader, the message after the file's path). Line numbers are the files' own:
# n20w20.001 has DIMENSION on line 3, weights on lines 7-27, windows on lines 29-49; berlin52
# has DIMENSION on line 4 and coordinates on lines 7-58; ftv33 wraps its 34 rows over lines 8-200.
CORRUPT = [
    # A DIMENSION that the body does not match fails before anything is built, however large.
    (
        FTV33,
        [(4, "DIMENSION: 100000000000")],
        "tsplib",
        "EDGE_WEIGHT_SECTION (lines 8-200) has 1156 numbers: DIMENSION 100000000000 (line 4) "
        "needs 10000000000000000000000, a full matrix of 100000000000 rows",
    ),
    (
        BERLIN,
        [(4, "DIMENSION: 100000000000")],
        "tsplib",
        "NODE_COORD_SECTION (lines 7-58) has 52 lines: DIMENSION (line 4) says 100000000000 "
        "nodes, one line each",
    ),
    # One node fewer than the body holds would have dropped the last row and window quietly.
    (
        DUMAS,
        [(3, "DIMENSION : 20")],
        "tsptw",
        "EDGE_WEIGHT_SECTION (lines 7-27) has 441 numbers: DIMENSION 20 (line 3) needs 400, a "
        "full matrix of 20 rows",
    ),
    (
        DUMAS,
        [(3, "DIMENSION : -5")],
        "tsptw",
        "line 3: DIMENSION is '-5': expected a whole number of nodes, at least 1",
    ),
    (
        DUMAS,
        [(3, None)],
        "tsptw",
        "the header has no DIMENSION: expected a line 'DIMENSION : <number of nodes>'",
    ),
    (
        DUMAS,
        [(49, None)],
        "tsptw",
        "TIME_WINDOW_SECTION (lines 29-48) has 20 lines: DIMENSION (line 3) says 21 nodes, one "
        "line each",
    ),
    (
        DUMAS,
        [(n, None) for n in range(28, 50)],
        "tsptw",
        "no TIME_WINDOW_SECTION: a TSPTW file gives one 'node ready due' line per node there",
    ),
    (
        DUMAS,
        [(30, "2 62")],
        "tsptw",
        "line 30, in TIME_WINDOW_SECTION: '2 62' has 2 values: expected 3",
    ),
    (
        DUMAS,
        [(8, "19 0 10 41 26 3 27 25 15 17 17 14 18 48 17 6 21 14 17 13 x")],
        "tsptw",
        "line 8, in EDGE_WEIGHT_SECTION: 'x' is not a number",
    ),
    (
        DUMAS,
        [(5, "EDGE_WEIGHT_FORMAT : UPPER_ROW")],
        "tsptw",
        "line 5: EDGE_WEIGHT_FORMAT is UPPER_ROW: expected FULL_MATRIX (explicit weights are read as a full matrix only)",
    ),
    (
        BERLIN,
        [(5, "EDGE_WEIGHT_TYPE: GEO")],
        "tsplib",
        "EDGE_WEIGHT_TYPE is GEO: expected EUC_2D or EXPLICIT",
    ),
    (
        BERLIN,
        [(-8, "CAPACITY: 10")],
        "tsplib",
        "line 8: 'CAPACITY: 10' inside NODE_COORD_SECTION: header lines ('KEY : value') come before the first section",
    ),
    (
        BERLIN,
        [(-4, "berlin")],
        "tsplib",
        "line 4: 'berlin' is neither a header line ('KEY : value') nor a section name",
    ),
    # A file of the other kind names its kind.
    (
        BERLIN,
        [],
        "tsptw",
        "a TSP file (TYPE : TSP), without time windows: read_tsptw reads TSPTW files; read it "
        "with read_tsplib",
    ),
    (
        DUMAS,
        [],
        "tsplib",
        "a TSPTW file (TYPE : TSPTW, with a TIME_WINDOW_SECTION): read_tsplib reads TSP and ATSP "
        "files and would drop the time windows; read it with read_tsptw",
    ),
    (BERLIN, [(2, "TYPE: CVRP")], "tsplib", "TYPE is CVRP: read_tsplib reads TSP and ATSP files"),
]


@pytest.mark.parametrize("source, changes, reader, message", CORRUPT)
def test_corrupt_files_fail_at_once_naming_the_file_and_the_place(
    source, changes, reader, message, tmp_path, alarm
):
    path = tmp_path / source.name
    path.write_text(edited(source, *changes))
    read = {"tsplib": read_tsplib, "tsptw": read_tsptw}[reader]
    alarm(30)  # a generous bound: the check must not build the body of a huge DIMENSION
    with pytest.raises(ValueError) as excinfo:
        read(path)
    assert str(excinfo.value) == f"{path}: {message}"


def test_a_wrapped_matrix_and_a_missing_weight_type_still_read(tmp_path):
    # The layouts vrplib does not read by itself are laid out again once checked.
    assert len(read_tsplib(FTV33).matrix) == 34
    path = tmp_path / "no_type.tsptw"
    path.write_text(edited(DUMAS, (4, None)))
    assert read_tsptw(path).matrix == read_tsptw(DUMAS).matrix
