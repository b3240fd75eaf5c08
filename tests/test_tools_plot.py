"""The plot: a legend for its colours, labels that do not overlap, a size that stays bounded,
clock time and windows on the chart, and a loud failure without matplotlib."""

import functools
import itertools
import math
import pickle
import random
import sys
from datetime import date, datetime, time, timezone

import pytest
from instances import HOUR, at

import ambling_heron
from ambling_heron_tools import LocalClock, as_result
from ambling_heron_tools.plot import LABELS, WINDOW_LABEL, plot
from ambling_heron_tools.readers import TsptwInstance

DPI = 110
# The largest figure, in pixels at the default dpi: a map 7.8 in wide (a 7 in frame and its
# axes) beside a 9 in chart, 10 in high.
MAX_WIDTH, MAX_HEIGHT = 1848, 1100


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


@functools.cache
def many_stops(n, width=4000.0, height=2000.0):
    """n random stops in a width x height field, ten minutes' work each in two-hour windows
    over three days of 08:00-17:00: a schedule of n rows across two nights."""
    rng = random.Random(n)
    points = [(rng.uniform(0, width), rng.uniform(0, height)) for _ in range(n)]
    matrix = [[round(math.dist(a, b)) for b in points] for a in points]
    windows = [
        [(at(h, d), at(h + 2, d))] for h, d in ((rng.randrange(8, 15), k % 3) for k in range(n))
    ]
    inputs = dict(
        distance_matrix=matrix,
        duration_matrix=[[d // 10 for d in row] for row in matrix],
        job_durations=[600] * n,
        time_windows=windows,
        operation_times=(8 * HOUR, 17 * HOUR),
    )
    return ambling_heron.solve(**inputs), points, inputs


def pixels(path):
    from matplotlib.image import imread

    height, width = imread(path).shape[:2]
    return width, height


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


@pytest.mark.parametrize("n", [3, 200])
def test_the_size_is_bounded_and_the_map_keeps_the_datas_aspect(n, tmp_path):
    pytest.importorskip("matplotlib")
    result, points, _ = many_stops(n)
    # A map alone (a distance-only result), a chart alone, and both.
    figures = {
        "map": plot(ambling_heron.solve(result_matrix(points)), points, path=tmp_path / "map.png"),
        "chart": plot(result, path=tmp_path / "chart.png"),
        "both": plot(result, points, path=tmp_path / "both.png"),
    }
    for name, figure in figures.items():
        width, height = pixels(tmp_path / f"{name}.png")
        assert width <= MAX_WIDTH and height <= MAX_HEIGHT, (name, width, height)
        inches = figure.get_size_inches()
        assert (width, height) == pytest.approx(DPI * inches, abs=1)
    for name in ("map", "both"):
        box = figures[name].axes[0].get_window_extent()
        x0, x1 = figures[name].axes[0].get_xlim()
        y0, y1 = figures[name].axes[0].get_ylim()
        # One unit is as long across as up: pixels per unit agree within a pixel's rounding.
        assert box.width / (x1 - x0) == pytest.approx(box.height / (y1 - y0), rel=0.01)
    # The chart gets thinner rows rather than a taller figure.
    assert figures["chart"].get_size_inches()[1] <= 10


def result_matrix(points):
    return [[round(math.dist(a, b)) for b in points] for a in points]


def test_labels_are_thinned_past_forty_stops():
    pytest.importorskip("matplotlib")
    result, points, _ = many_stops(200)
    figure = plot(result, points, [f"c{k}" for k in range(200)])
    tour, gantt = figure.axes
    step = 5  # 200 stops, at most 40 labels
    expected = {f"{order}: c{result.route[order]}" for order in range(0, 200, step)}
    assert {text.get_text() for text in tour.texts} == expected
    assert {label.get_text() for label in gantt.get_yticklabels()} == expected
    assert tour.get_title().endswith("(every 5th stop labelled)")
    assert gantt.get_ylabel() == "stops in route order, every 5th labelled"
    assert len(plot(result, points, max_labels=60).axes[0].texts) == 50  # every 4th


def bars(axes):
    """The chart's bars by legend label, one collection per kind and one of the windows, as
    (row, left, right) of each bar."""
    return {
        collection.get_label(): [
            (
                round(path.vertices[:, 1].mean()),
                path.vertices[:, 0].min(),
                path.vertices[:, 0].max(),
            )
            for path in collection.get_paths()
        ]
        for collection in axes.collections
    }


def test_windows_are_drawn_behind_each_stops_row():
    pytest.importorskip("matplotlib")
    result, points, inputs = many_stops(12)
    # Two more windows for the fourth stop, one of them on the next day (beyond the chart).
    windows = list(inputs["time_windows"])
    windows[result.route[3]] = [(at(8), at(9)), (at(13), at(14)), (at(9, 1), at(10, 1))]
    (gantt,) = plot(result, time_windows=windows).axes
    drawn = bars(gantt)
    assert len(drawn[WINDOW_LABEL]) == 12 + 2  # one each, and two more for the fourth stop
    assert [row for row, _, _ in drawn[WINDOW_LABEL]] == sorted(
        row for row, location in enumerate(result.route) for _ in windows[location]
    )
    schedule = as_result(result).schedule
    assert sum(len(drawn[LABELS[kind]]) for kind in LABELS) == len(schedule)
    # The chart shows the schedule's span, not the windows' (date numbers are days).
    span = (result.end_time - result.start_time) / 86_400
    low, high = gantt.get_xlim()
    assert high - low == pytest.approx(1.04 * span)
    assert [text.get_text() for text in gantt.get_legend().get_texts()] == [
        *LABELS.values(),
        WINDOW_LABEL,
    ]
    assert WINDOW_LABEL not in bars(plot(result).axes[0])


def test_each_row_shows_the_wait_the_work_and_the_travel_on_of_one_stop():
    pytest.importorskip("matplotlib")
    result, _, _ = many_stops(12)
    (gantt,) = plot(result).axes
    schedule = as_result(result).schedule
    rows = [row for row, _, _ in bars(gantt)[LABELS["work"]]]
    locations = [event["location"] for event in schedule if event["kind"] == "work"]
    assert [result.route[row] for row in rows] == locations
    # The last travel goes back from the last stop: on its row, the bottom one.
    assert bars(gantt)[LABELS["travel"]][-1][0] == len(result.route) - 1


def test_the_axis_reads_clock_time_in_the_zone_given():
    pytest.importorskip("matplotlib")
    from matplotlib.dates import date2num

    clock = LocalClock("Asia/Tokyo")
    eight = clock.at(date(2026, 6, 1), time(8))
    result = ambling_heron.solve(
        [[0, 1], [1, 0]],
        [[0, 1800], [1800, 0]],
        [HOUR, 2 * HOUR],
        [[(eight, eight)], [(eight + 2 * HOUR, eight + 5 * HOUR)]],
        clock.hours(time(8), time(17)),
    )
    for zone in (clock, "Asia/Tokyo"):
        (gantt,) = plot(result, clock=zone).axes
        gantt.figure.canvas.draw()
        assert gantt.get_xlabel() == "local time, Asia/Tokyo"
        assert gantt.get_title().startswith("Schedule, Mon 01 Jun 2026 08:00 to 12:30 (Asia/Tokyo)")
        # The first work starts at 08:00 on the wall clock, where the axis says 08:00.
        _, first, _ = bars(gantt)[LABELS["work"]][0]
        assert first == pytest.approx(date2num(datetime(2026, 6, 1, 8, tzinfo=timezone.utc)))
        ticks = {
            label.get_text(): x
            for label, x in zip(gantt.get_xticklabels(), gantt.get_xticks(), strict=True)
        }
        assert ticks["08:00"] == pytest.approx(first)
    (gantt,) = plot(result).axes
    assert gantt.get_xlabel() == "time, UTC"


def test_a_tsptw_chart_reads_the_files_units():
    pytest.importorskip("matplotlib")
    # Three nodes a distance of 10 to 20 apart; node 2 is ready at 30.
    instance = TsptwInstance(
        "three", [[0, 10, 20], [10, 0, 15], [20, 15, 0]], [(0, 100), (0, 50), (30, 60)]
    )
    inputs = instance.solve_inputs(1000)
    result = ambling_heron.solve(**inputs)
    assert result.lateness == 0 and result.traveling_time == 45 * 1000
    (gantt,) = plot(result, time_windows=inputs["time_windows"], time_scale=1000).axes
    assert gantt.get_xlabel() == "time, in the file's units from its time 0"
    assert gantt.get_title().startswith(
        "Schedule in the file's units: travel 45 (the tour's cost), from 0 to "
    )
    # Node 2's window [30, 60] covers the file's times 30 up to 61 (the reader's K - 1 seconds).
    row = result.route.index(2)
    (node_2,) = [
        (left, right) for at_row, left, right in bars(gantt)[WINDOW_LABEL] if at_row == row
    ]
    assert node_2 == pytest.approx((30, 60.999))
    low, high = gantt.get_xlim()
    assert -5 < low < 0 and 45 < high < 70
    with pytest.raises(ValueError) as excinfo:
        plot(result, clock="UTC", time_scale=1000)
    assert str(excinfo.value) == (
        "give clock or time_scale, not both: a TSPTW file's time has no zone"
    )


def test_any_result_plots_the_same_pickled_or_as_a_dict():
    pytest.importorskip("matplotlib")
    result, points, inputs = many_stops(30)
    plain = pickle.loads(pickle.dumps(as_result(result)))

    def drawing(figure):
        return [
            [
                bars(axes),
                [text.get_text() for text in axes.texts],
                [line.get_xydata().tolist() for line in axes.lines],
            ]
            for axes in figure.axes
        ]

    expected = drawing(plot(result, points, time_windows=inputs["time_windows"]))
    for same in (plain, plain.to_dict()):
        assert drawing(plot(same, points, time_windows=inputs["time_windows"])) == expected


def test_a_missing_matplotlib_fails_loudly(monkeypatch):
    result, _ = crowded_day()
    monkeypatch.setitem(sys.modules, "matplotlib", None)
    with pytest.raises(ImportError) as excinfo:
        plot(result)
    assert str(excinfo.value) == (
        "ambling_heron_tools.plot needs matplotlib: "
        "pip install 'ambling_heron[plot]' (or pip install matplotlib)"
    )
