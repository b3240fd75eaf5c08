"""A picture of a solution: the tour on the map and the schedule as a Gantt chart.

Needs matplotlib (pip install ".[plot]"); without it the script says so and stops.

    python examples/plot_solution.py [output.png]
"""

from __future__ import annotations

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
    result = ambling_heron.solve(**inputs(), time_limit=1)
    try:
        plot(
            result, [(stop.lon, stop.lat) for stop in STOPS], [stop.name for stop in STOPS], output
        )
    except ImportError as error:
        print(error, file=sys.stderr)
        return 1
    print(f"wrote {output}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
