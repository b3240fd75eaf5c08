"""A picture of a solution: the tour on the map and the schedule as a Gantt chart.

Needs matplotlib (pip install ".[plot]"); without it the script says so and stops.

    python examples/plot_solution.py [output.png]
"""

from __future__ import annotations

import sys
from pathlib import Path

import ambling_heron
from delivery_day import STOPS, clock, inputs

COLOURS = {"work": "tab:green", "travel": "tab:blue", "wait": "tab:grey"}


def main() -> int:
    try:
        import matplotlib

        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        print("matplotlib is not installed: pip install '.[plot]' to draw the picture")
        return 0
    output = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).parent / "output" / "delivery_day.png"
    output.parent.mkdir(parents=True, exist_ok=True)

    result = ambling_heron.solve(**inputs(), time_limit=1)
    figure, (tour, gantt) = plt.subplots(1, 2, figsize=(15, 6), gridspec_kw={"width_ratios": [1, 1.6]})

    closed = result.route + result.route[:1]
    tour.plot([STOPS[k].lon for k in closed], [STOPS[k].lat for k in closed], "-o", color="tab:blue")
    for order, k in enumerate(result.route):
        tour.annotate(f"{order}: {STOPS[k].name.split(',')[0]}", (STOPS[k].lon, STOPS[k].lat), fontsize=8,
                      xytext=(4, 4), textcoords="offset points")
    tour.set_title(f"Tour, {result.distance / 1000:.1f} km")
    tour.set_xlabel("longitude")
    tour.set_ylabel("latitude")

    assert result.start_time is not None and result.end_time is not None  # time inputs given
    rows = {k: row for row, k in enumerate(result.route)}
    for ev in result.schedule or []:
        kind = type(ev).__name__.removeprefix("PyEvent_").lower()
        start, end = ev._0.window
        location = getattr(ev._0, "location", None)
        row = rows[location] if location is not None else len(rows)
        gantt.barh(row, (end - start) / 3600, left=(start - result.start_time) / 3600,
                   color=COLOURS[kind], edgecolor="black", linewidth=0.3)
    gantt.set_yticks(range(len(rows) + 1), [STOPS[k].name for k in result.route] + ["travel and waits"], fontsize=8)
    gantt.invert_yaxis()
    gantt.set_xlabel(f"hours after {clock(result.start_time)}")
    gantt.set_title(f"Schedule {clock(result.start_time)}-{clock(result.end_time)}, lateness {result.lateness} s")
    figure.tight_layout()
    figure.savefig(output, dpi=110)
    print(f"wrote {output}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
