"""A picture of a solution: the tour on the map and the schedule as a Gantt chart.

Needs matplotlib (pip install ".[plot]"); without it the script says so and stops.

    python examples/plot_solution.py [output.png]
"""

from __future__ import annotations

import math
import sys
from pathlib import Path

from delivery_day import STOPS, inputs

import ambling_heron
from ambling_heron_tools.plot import plot


def main() -> int:
    output = (
        Path(sys.argv[1])
        if len(sys.argv) > 1
        else Path(__file__).parent / "output" / "delivery_day.png"
    )
    output.parent.mkdir(parents=True, exist_ok=True)
    day = inputs()
    result = ambling_heron.solve(**day, time_limit=1)
    # Degrees of longitude shrink with the cosine of the latitude: scaled so, the map draws a
    # kilometre east as long as a kilometre north.
    shrink = math.cos(math.radians(sum(stop.lat for stop in STOPS) / len(STOPS)))
    try:
        plot(
            result,
            [(stop.lon * shrink, stop.lat) for stop in STOPS],
            [stop.name for stop in STOPS],
            output,
            time_windows=day["time_windows"],
            clock="Europe/Lisbon",  # which keeps UTC in winter: the day's seconds read as is
        )
    except ImportError as error:
        print(error, file=sys.stderr)
        return 1
    print(f"wrote {output}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
