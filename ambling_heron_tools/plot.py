"""A picture of a result: the tour on a map and the schedule as a Gantt chart.

Needs matplotlib (pip install "ambling_heron[plot]"). Draws on matplotlib's Agg canvas, so it
works without a display and leaves pyplot's state alone.
"""

from __future__ import annotations

from collections.abc import Sequence
from pathlib import Path
from typing import TYPE_CHECKING, Any

from .results import AnyResult, Result, as_result

if TYPE_CHECKING:
    from matplotlib.axes import Axes
    from matplotlib.figure import Figure
    from matplotlib.transforms import Bbox

COLOURS = {"work": "tab:green", "travel": "tab:blue", "wait": "tab:grey"}
LABELS = {"work": "work at a stop", "travel": "travel", "wait": "waiting (window, hours, night)"}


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


def plot(
    result: AnyResult,
    coordinates: Sequence[tuple[float, float]] | None = None,
    names: Sequence[str] | None = None,
    path: str | Path | None = None,
) -> Figure:
    """Draws the result: the tour over the (x, y) coordinates of each location when given, and
    the schedule when the result has one. Saves it to `path` when given; returns the Figure.

    Raises ImportError with the install command when matplotlib is missing.
    """
    result = as_result(result)
    matplotlib, backend_agg = _matplotlib()
    from matplotlib.figure import Figure
    from matplotlib.patches import Patch

    label = [names[k] if names is not None else str(k) for k in range(len(result.route))]
    schedule = result.schedule
    panels = (coordinates is not None) + (schedule is not None)
    if panels == 0:
        raise ValueError("nothing to draw: give coordinates, or a result solved with time inputs")
    rows = len(result.route) + 1
    figure = Figure(figsize=(7.5 * panels, max(5.0, 0.28 * rows + 2.0)), layout="constrained")
    backend_agg.FigureCanvasAgg(figure)
    axes = figure.subplots(1, panels, squeeze=False)[0]
    if coordinates is not None:
        _tour(axes[0], result, coordinates, label)
    if schedule is not None:
        gantt = axes[-1]
        assert result.start_time is not None and result.end_time is not None
        position = {location: row for row, location in enumerate(result.route)}
        for k, event in enumerate(schedule):
            location = event["location"]
            if event["kind"] == "wait" and k + 1 < len(schedule):
                location = schedule[k + 1][
                    "location"
                ]  # a wait for a window or opening: the stop's row
            row = position[location] if location is not None else len(position)
            gantt.barh(
                row,
                (event["end"] - event["start"]) / 3600,
                left=(event["start"] - result.start_time) / 3600,
                color=COLOURS[event["kind"]],
                edgecolor="black",
                linewidth=0.3,
            )
        gantt.set_yticks(
            range(rows),
            [f"{order}: {label[k]}" for order, k in enumerate(result.route)]
            + ["travel, and waits on the way"],
            fontsize=8 if rows < 40 else 5,
        )
        gantt.invert_yaxis()
        gantt.set_xlabel("hours after the start of the schedule")
        gantt.set_title(
            f"Schedule, {(result.end_time - result.start_time) / 3600:.1f} h, "
            f"lateness {result.lateness} s"
        )
        gantt.legend(
            handles=[Patch(color=COLOURS[kind], label=LABELS[kind]) for kind in COLOURS],
            loc="upper center",
            bbox_to_anchor=(0.5, -0.1),
            ncol=3,
            fontsize=8,
        )
    if path is not None:
        figure.savefig(path, dpi=110)
    return figure


def _tour(
    axes: Axes,
    result: Result,
    coordinates: Sequence[tuple[float, float]],
    label: list[str],
) -> None:
    closed = result.route + result.route[:1]
    axes.plot(
        [coordinates[k][0] for k in closed],
        [coordinates[k][1] for k in closed],
        "-o",
        color="tab:blue",
        markersize=4,
        label="tour, in route order",
    )
    first = coordinates[result.route[0]]
    axes.plot([first[0]], [first[1]], "s", color="tab:red", markersize=8, label="first stop")
    axes.set_title(f"Tour, distance {result.distance}")
    axes.legend(loc="best", fontsize=8)
    axes.margins(0.15)
    _place_labels(
        axes,
        [coordinates[k] for k in result.route],
        [f"{order}: {label[k]}" for order, k in enumerate(result.route)],
    )


def _place_labels(axes: Axes, points: list[tuple[float, float]], texts: list[str]) -> None:
    """Puts each label next to its point where it overlaps no label placed before and no point.

    Tries eight directions at growing distances; a label that finds no free place goes further
    out, with a line to its point.
    """
    figure = axes.get_figure()
    assert figure is not None
    figure.canvas.draw()
    frame = axes.get_window_extent()
    from matplotlib.transforms import Bbox

    marks = [axes.transData.transform(point) for point in points]
    taken = [Bbox.from_extents(x - 4, y - 4, x + 4, y + 4) for x, y in marks]
    directions = [(1, 1), (1, -1), (-1, 1), (-1, -1), (1, 0), (-1, 0), (0, 1), (0, -1)]
    places = [(distance, dx, dy) for distance in (5, 14, 26, 40) for dx, dy in directions]
    for point, text in zip(points, texts, strict=False):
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
            if _inside(box, frame) and not any(box.overlaps(other) for other in taken):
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
