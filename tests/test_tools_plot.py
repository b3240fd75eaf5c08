"""The plot: a legend for its colours, labels that do not overlap, a loud failure without matplotlib."""

import itertools
import sys

import pytest
from instances import HOUR, at

import ambling_heron
from ambling_heron_tools.plot import LABELS, plot


def crowded_day():
    """Twenty stops, in pairs a hair apart: labels put beside each point would overlap."""
    n = 20
    points = [((k % 5) * 0.2 + (k // 10) * 0.002, (k // 5 % 2) * 0.05) for k in range(n)]
    matrix = [
        [round(100 * abs(ax - bx) + 100 * abs(ay - by)) for bx, by in points] for ax, ay in points
    ]
    inputs = dict(
        distance_matrix=matrix,
        duration_matrix=[[30 * d for d in row] for row in matrix],
        job_durations=[600] * n,
        time_windows=[[(at(8), at(18))]] * n,
        operation_times=(8 * HOUR, 17 * HOUR),
    )
    return ambling_heron.solve(**inputs), points


def test_the_plot_has_a_legend_and_labels_that_do_not_overlap(tmp_path):
    pytest.importorskip("matplotlib")
    result, points = crowded_day()
    target = tmp_path / "day.png"
    figure = plot(result, points, [f"stop {k}" for k in range(len(points))], target)
    assert target.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
    tour, gantt = figure.axes
    assert [text.get_text() for text in gantt.get_legend().get_texts()] == list(LABELS.values())
    assert [text.get_text() for text in tour.get_legend().get_texts()] == [
        "tour, in route order",
        "first stop",
    ]
    labels = tour.texts
    assert sorted(label.get_text() for label in labels) == sorted(
        f"{order}: stop {k}" for order, k in enumerate(result.route)
    )
    boxes = [label.get_window_extent() for label in labels]
    for (a, first), (b, second) in itertools.combinations(zip(labels, boxes, strict=False), 2):
        assert not first.overlaps(second), (a.get_text(), b.get_text())


def test_without_coordinates_only_the_schedule_is_drawn():
    pytest.importorskip("matplotlib")
    result, _ = crowded_day()
    assert len(plot(result).axes) == 1
    with pytest.raises(ValueError, match="nothing to draw"):
        plot(ambling_heron.solve([[0]]))


def test_a_missing_matplotlib_fails_loudly(monkeypatch):
    result, _ = crowded_day()
    monkeypatch.setitem(sys.modules, "matplotlib", None)
    with pytest.raises(ImportError) as excinfo:
        plot(result)
    assert str(excinfo.value) == (
        "ambling_heron_tools.plot needs matplotlib: "
        "pip install 'ambling_heron[plot]' (or pip install matplotlib)"
    )
