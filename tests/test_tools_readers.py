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
