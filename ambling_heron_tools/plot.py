"""A picture of a result: the tour on a map and the schedule as a Gantt chart.

Needs matplotlib (pip install "ambling_heron[plot]"). Draws on matplotlib's Agg canvas, so it
works without a display and leaves pyplot's state alone.

The figure stays within 16.8 x 10 inches (1848 x 1100 px at the default 110 dpi) whatever
the number of stops: the map keeps the aspect of its coordinates, the chart's rows get thinner,
and past `max_labels` stops only every k-th stop is labelled.
"""

from __future__ import annotations

import datetime as dt
import math
from collections.abc import Sequence
from pathlib import Path
from typing import TYPE_CHECKING, Any
from zoneinfo import ZoneInfo

from .local_time import LocalClock, as_clock
from .readers import EPOCH
from .results import AnyResult, Event, Result, Window, as_result

if TYPE_CHECKING:
    from matplotlib.axes import Axes
    from matplotlib.figure import Figure
    from matplotlib.transforms import Bbox

COLOURS = {"work": "tab:green", "travel": "tab:blue", "wait": "tab:grey"}
LABELS = {
    "work": "work at a stop",
    "travel": "travel on to the next stop",
    "wait": "waiting (window, hours, night)",
}
WINDOW_COLOUR = "#f3d9a4"
WINDOW_LABEL = "time window"

# Inches. A panel's longer side on the map; the chart's width, and its height's bounds.
MAP_SIDE = 7.0
MAP_MIN_SIDE = 3.0
GANTT_WIDTH = 9.0
GANTT_MIN_HEIGHT = 3.5
GANTT_MAX_HEIGHT = 10.0
ROW_HEIGHT = 0.26
# Beyond this many rows a bar's black outline would hide its colour.
OUTLINED_ROWS = 60


def _matplotlib() -> Any:
    try:
        import matplotlib
        from matplotlib.backends import backend_agg
    except ImportError as error:
        raise ImportError(
            "ambling_heron_tools.plot needs matplotlib: "
            "pip install 'ambling_heron[plot]' (or pip install matplotlib)"
        ) from error
    return matplotlib, backend_agg


def _dates() -> Any:
    """matplotlib.dates, whose functions carry no annotations."""
    from matplotlib import dates

    return dates


def plot(
    result: AnyResult,
    coordinates: Sequence[tuple[float, float]] | None = None,
    names: Sequence[str] | None = None,
    path: str | Path | None = None,
    *,
    time_windows: Sequence[Sequence[Window]] | None = None,
    clock: LocalClock | str | ZoneInfo | None = None,
    time_scale: int | None = None,
    max_labels: int = 40,
    dpi: int = 110,
) -> Figure:
    """Draws the result: the tour over the (x, y) coordinates of each location when given, and
    the schedule when the result has one. Saves it to `path` when given; returns the Figure.

    - `time_windows`: the windows the result was solved with, drawn behind each stop's row.
    - `clock`: the LocalClock (or zone) whose wall clock the result's seconds are; the chart's
      axis reads that zone's local time. Without it the axis reads UTC, the module's clock.
    - `time_scale`: for an instance from readers.read_tsptw(), the scale its solve_inputs()
      took (1000 by default there); the axis then reads the file's own time units from its
      time 0, and the title the tour's travel time in those units.
    - `max_labels`: past this many stops, only every k-th stop is labelled, on both panels.

    The map draws the coordinates at equal scale on both axes: give projected coordinates
    (longitude times the cosine of the latitude, say) for a map of longitudes and latitudes.

    Raises ImportError with the install command when matplotlib is missing.
    """
    result = as_result(result)
    if clock is not None and time_scale is not None:
        raise ValueError("give clock or time_scale, not both: a TSPTW file's time has no zone")
    if time_scale is not None and time_scale <= 0:
        raise ValueError(f"time_scale is {time_scale}: expected a positive number of seconds")
    matplotlib, backend_agg = _matplotlib()
    from matplotlib.figure import Figure

    schedule = result.schedule
    panels: list[tuple[float, float]] = []  # (width, height) in inches
    if coordinates is not None:
        panels.append(_map_size(coordinates))
    if schedule is not None:
        panels.append((GANTT_WIDTH, _gantt_height(len(result.route))))
    if not panels:
        raise ValueError("nothing to draw: give coordinates, or a result solved with time inputs")
    figure = Figure(
        figsize=(sum(width for width, _ in panels), max(height for _, height in panels)),
        layout="constrained",
    )
    backend_agg.FigureCanvasAgg(figure)
    ratios = [width for width, _ in panels]
    axes = figure.subplots(1, len(panels), squeeze=False, gridspec_kw={"width_ratios": ratios})[0]
    label = [names[k] if names is not None else str(k) for k in range(len(result.route))]
    step = _label_step(len(result.route), max_labels)
    if schedule is not None:
        time_axis = _TimeAxis(clock, time_scale)
        _gantt(axes[-1], result, schedule, label, step, time_windows, time_axis)
    if coordinates is not None:
        _tour(axes[0], result, coordinates, label, step)
    if path is not None:
        figure.savefig(path, dpi=dpi)
    return figure


def _label_step(stops: int, max_labels: int) -> int:
    """Every how many stops in route order one is labelled: at most max_labels labels."""
    return max(1, math.ceil(stops / max(1, max_labels)))


def _nth(step: int) -> str:
    return {2: "2nd", 3: "3rd"}.get(step, f"{step}th")


def _map_box(coordinates: Sequence[tuple[float, float]]) -> tuple[float, float]:
    """The map's frame in inches: the coordinates' aspect within MAP_SIDE on the longer side,
    and no side below MAP_MIN_SIDE (the data then fills the frame one way only)."""
    xs = [x for x, _ in coordinates]
    ys = [y for _, y in coordinates]
    width, height = max(xs) - min(xs), max(ys) - min(ys)
    aspect = height / width if width > 0 and height > 0 else 1.0
    if aspect >= 1:
        return max(MAP_MIN_SIDE, MAP_SIDE / aspect), MAP_SIDE
    return MAP_SIDE, max(MAP_MIN_SIDE, MAP_SIDE * aspect)


def _map_size(coordinates: Sequence[tuple[float, float]]) -> tuple[float, float]:
    """The map panel's size in inches: its frame, and room for the title and the axis labels."""
    width, height = _map_box(coordinates)
    return width + 0.8, height + 0.8


def _gantt_height(stops: int) -> float:
    return min(GANTT_MAX_HEIGHT, max(GANTT_MIN_HEIGHT, ROW_HEIGHT * stops + 1.6))


class _TimeAxis:
    """Where the chart puts an instant, and what its axis says.

    Clock time is matplotlib's date numbers of the module's seconds read as UTC, which is the
    local wall time under a LocalClock; a TSPTW file's time is its own units from its time 0.
    """

    def __init__(self, clock: LocalClock | str | ZoneInfo | None, time_scale: int | None):
        self.clock = None if clock is None else as_clock(clock)
        self.scale = time_scale
        # Day numbers count from matplotlib's epoch, 1970-01-01 unless the user moved it.
        self.zero = float(_dates().date2num(dt.datetime(1970, 1, 1, tzinfo=dt.timezone.utc)))

    def x(self, seconds: int) -> float:
        if self.scale is not None:
            return (seconds - EPOCH) / self.scale
        return self.zero + seconds / 86_400

    def width(self, seconds: int) -> float:
        return seconds / (self.scale if self.scale is not None else 86_400)

    def decorate(self, axes: Axes, result: Result) -> None:
        assert result.start_time is not None and result.end_time is not None
        assert result.traveling_time is not None and result.lateness is not None
        if self.scale is not None:
            axes.set_xlabel("time, in the file's units from its time 0")
            axes.set_title(
                f"Schedule in the file's units: travel {result.traveling_time / self.scale:g} "
                f"(the tour's cost), from {self.x(result.start_time):g} to "
                f"{self.x(result.end_time):g}, lateness {result.lateness / self.scale:g}"
            )
            return
        dates = _dates()
        utc = dt.timezone.utc
        locator = dates.AutoDateLocator(tz=utc, minticks=4, maxticks=10)
        axes.xaxis.set_major_locator(locator)
        axes.xaxis.set_major_formatter(dates.ConciseDateFormatter(locator, tz=utc))
        zone = "UTC" if self.clock is None else self.clock.zone.key
        axes.set_xlabel(f"local time, {zone}" if self.clock is not None else "time, UTC")
        start = dt.datetime.fromtimestamp(result.start_time, utc)
        end = dt.datetime.fromtimestamp(result.end_time, utc)
        ends = f"{end:%H:%M}" if end.date() == start.date() else f"{end:%a %d %b %H:%M}"
        axes.set_title(
            f"Schedule, {start:%a %d %b %Y %H:%M} to {ends} ({zone})\n"
            f"{(result.end_time - result.start_time) / 3600:.1f} h, "
            f"lateness {_lateness(result.lateness)}"
        )


def _lateness(seconds: int) -> str:
    hours, rest = divmod(seconds, 3600)
    if hours:
        return f"{hours} h {rest // 60:02} min"
    return f"{rest // 60} min {rest % 60:02} s" if rest >= 60 else f"{rest} s"


def _rows(result: Result, schedule: list[Event]) -> list[int]:
    """The row of each event: a work's stop; a wait that of the event it waits for; a travel
    that of the stop it leaves, the last stop worked at (the first stop before any work)."""
    position = {location: row for row, location in enumerate(result.route)}
    rows = [0] * len(schedule)
    leaving = 0
    for k, event in enumerate(schedule):
        if event["kind"] == "work":
            assert event["location"] is not None
            leaving = position[event["location"]]
            rows[k] = leaving
        elif event["kind"] == "travel":
            rows[k] = leaving
    for k in range(len(schedule) - 1, -1, -1):  # every wait is followed by a work or a travel
        if schedule[k]["kind"] == "wait":
            following = schedule[k + 1] if k + 1 < len(schedule) else None
            if following is not None and following["kind"] == "work":
                assert following["location"] is not None
                rows[k] = position[following["location"]]
            else:
                rows[k] = rows[k + 1] if following is not None else leaving
    return rows


def _gantt(
    axes: Axes,
    result: Result,
    schedule: list[Event],
    label: list[str],
    step: int,
    time_windows: Sequence[Sequence[Window]] | None,
    time_axis: _TimeAxis,
) -> None:
    from matplotlib.patches import Patch

    assert result.start_time is not None and result.end_time is not None
    stops = len(result.route)
    # Past OUTLINED_ROWS, an outline of the bar's own colour keeps bars of a pixel visible.
    outline: dict[str, Any] = (
        {"edgecolor": "black", "linewidth": 0.3}
        if stops <= OUTLINED_ROWS
        else {"edgecolor": "face", "linewidth": 0.3}
    )
    rows = _rows(result, schedule)
    handles = []
    if time_windows is not None:
        windows = [
            (row, start, end)
            for row, location in enumerate(result.route)
            for start, end in time_windows[location]
        ]
        _bars(axes, windows, 1.0, time_axis, WINDOW_COLOUR, WINDOW_LABEL, zorder=1)
        handles.append(Patch(color=WINDOW_COLOUR, label=WINDOW_LABEL))
    for kind in COLOURS:
        pieces = [
            (rows[k], event["start"], event["end"])
            for k, event in enumerate(schedule)
            if event["kind"] == kind
        ]
        _bars(axes, pieces, 0.8, time_axis, COLOURS[kind], LABELS[kind], zorder=2, **outline)
        handles.append(Patch(color=COLOURS[kind], label=LABELS[kind]))
    # Windows may reach far beyond the schedule: the chart shows the schedule's span.
    first, last = time_axis.x(result.start_time), time_axis.x(result.end_time)
    margin = 0.02 * (last - first) or time_axis.width(60)
    axes.set_xlim(first - margin, last + margin)
    axes.set_ylim(stops - 0.5, -0.5)  # the first stop at the top
    shown = range(0, stops, step)
    axes.set_yticks(
        list(shown), [f"{order}: {label[result.route[order]]}" for order in shown], fontsize=8
    )
    if step > 1:
        if stops <= 400:  # a tick per row, beyond which they would merge into a bar (and slow)
            axes.set_yticks(range(stops), minor=True)
        axes.set_ylabel(f"stops in route order, every {_nth(step)} labelled", fontsize=8)
    time_axis.decorate(axes, result)
    # A schedule runs from the top left to the bottom right: the top right is free.
    axes.legend(
        handles=handles[1:] + handles[:1] if time_windows is not None else handles,
        loc="upper right",
        fontsize=8,
        framealpha=0.9,
    )


def _bars(
    axes: Axes,
    pieces: list[tuple[int, int, int]],
    height: float,
    time_axis: _TimeAxis,
    colour: str,
    label: str,
    **style: Any,
) -> None:
    """One collection of rectangles, (row, start, end) each: thousands draw and lay out in a
    fraction of the time that as many separate bars take."""
    from matplotlib.collections import PolyCollection

    boxes = []
    for row, start, end in pieces:
        left, right = time_axis.x(start), time_axis.x(end)
        low, high = row - height / 2, row + height / 2
        boxes.append([(left, low), (left, high), (right, high), (right, low)])
    axes.add_collection(
        PolyCollection(boxes, facecolors=colour, label=label, **style), autolim=False
    )


def _tour(
    axes: Axes,
    result: Result,
    coordinates: Sequence[tuple[float, float]],
    label: list[str],
    step: int,
) -> None:
    closed = result.route + result.route[:1]
    many = len(result.route) > 100
    axes.plot(
        [coordinates[k][0] for k in closed],
        [coordinates[k][1] for k in closed],
        "-o",
        color="tab:blue",
        markersize=2.5 if many else 4,
        linewidth=1.0 if many else 1.5,
        label="tour, in route order",
    )
    first = coordinates[result.route[0]]
    axes.plot([first[0]], [first[1]], "s", color="tab:red", markersize=8, label="first stop")
    labelled = "" if step == 1 else f" (every {_nth(step)} stop labelled)"
    axes.set_title(f"Tour, distance {result.distance}{labelled}")
    # One unit is as long across as up; the frame has the data's shape, within bounds, and the
    # data's limits widen to fill it.
    width, height = _map_box(coordinates)
    axes.set_box_aspect(height / width)
    axes.set_aspect("equal", adjustable="datalim")
    axes.set_anchor("N")  # beside a taller chart, level with its top
    axes.legend(loc="best", fontsize=8)
    axes.margins(0.08 if step > 1 else 0.15)
    shown = range(0, len(result.route), step)
    _place_labels(
        axes,
        [coordinates[result.route[order]] for order in shown],
        [f"{order}: {label[result.route[order]]}" for order in shown],
        [coordinates[k] for k in result.route],
    )


def _place_labels(
    axes: Axes,
    points: list[tuple[float, float]],
    texts: list[str],
    obstacles: list[tuple[float, float]],
) -> None:
    """Puts each label next to its point where it overlaps no label placed before and no point
    of `obstacles` (every stop, labelled or not).

    Tries eight directions at growing distances; a label that finds no free place goes further
    out, with a line to its point.
    """
    figure = axes.get_figure()
    assert figure is not None
    figure.canvas.draw()
    frame = axes.get_window_extent()
    from matplotlib.transforms import Bbox

    marks = [axes.transData.transform(point) for point in obstacles]
    taken = [Bbox.from_extents(x - 4, y - 4, x + 4, y + 4) for x, y in marks]
    directions = [(1, 1), (1, -1), (-1, 1), (-1, -1), (1, 0), (-1, 0), (0, 1), (0, -1)]
    places = [(distance, dx, dy) for distance in (5, 14, 26, 40) for dx, dy in directions]
    for point, text in zip(points, texts, strict=False):
        # Only what lies within reach of the farthest place can overlap: 40 points out, and a
        # label as wide as 7 points a letter.
        x, y = axes.transData.transform(point)
        reach = (40 + 7 * len(text) + 10) * figure.dpi / 72
        near = [
            box
            for box in taken
            if box.x1 > x - reach
            and box.x0 < x + reach
            and box.y1 > y - reach
            and box.y0 < y + reach
        ]
        for distance, dx, dy in places:
            annotation = axes.annotate(
                text,
                point,
                xytext=(dx * distance, dy * distance),
                textcoords="offset points",
                fontsize=7,
                ha={1: "left", 0: "center", -1: "right"}[dx],
                va={1: "bottom", 0: "center", -1: "top"}[dy],
            )
            box = annotation.get_window_extent().padded(2)
            if _inside(box, frame) and not any(box.overlaps(other) for other in near):
                break
            annotation.remove()
        else:  # crowded: further out, with a line to its point
            annotation = axes.annotate(
                text,
                point,
                xytext=(0, -60),
                textcoords="offset points",
                fontsize=7,
                ha="center",
                arrowprops={"arrowstyle": "-", "color": "grey"},
            )
            box = annotation.get_window_extent().padded(2)
        taken.append(box)


def _inside(box: Bbox, frame: Bbox) -> bool:
    return bool(
        frame.x0 <= box.x0 and box.x1 <= frame.x1 and frame.y0 <= box.y0 and box.y1 <= frame.y1
    )
