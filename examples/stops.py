"""Per-stop figures from a schedule: when each stop was reached, worked and left, and how late.

The schedule lists pieces of work, travel and waiting; a stop's figures come from the pieces of
its work and of the travel that reached it. A job of length zero does nothing at all, so such a
stop has no pieces: it starts and ends where it was reached.
"""

from __future__ import annotations

from collections.abc import Sequence
from dataclasses import dataclass

import ambling_heron


@dataclass(frozen=True)
class StopTimes:
    location: int
    arrival: int  # Unix seconds: the end of the travel that reached it (the first: the start)
    start: int  # the start of its first piece of work
    end: int  # the end of its last piece of work
    lateness: int  # seconds its work ended past the end of its last window


def stop_times(result: ambling_heron.PyOutput,
               time_windows: Sequence[Sequence[tuple[int, int]]]) -> list[StopTimes]:
    """One StopTimes per stop of result.route, in visiting order."""
    schedule, arrival = result.schedule, result.start_time
    if schedule is None or arrival is None:
        raise ValueError("the result has no schedule: solve() ran without time inputs")
    kinds = [type(ev).__name__.removeprefix("PyEvent_") for ev in schedule]
    at = [getattr(ev._0, "location", None) for ev in schedule]
    stops, i = [], 0
    for location in result.route:
        start = end = None
        # Its work pieces, with the waits before and between them (waiting for a window or for
        # opening time); a wait before a travel belongs to that travel.
        while i < len(schedule):
            waits_for_it = kinds[i] == "Wait" and i + 1 < len(schedule) and at[i + 1] == location
            if kinds[i] == "Work" and at[i] == location:
                start = schedule[i]._0.window[0] if start is None else start
                end = schedule[i]._0.window[1]
            elif not waits_for_it:
                break
            i += 1
        lateness = 0
        if start is None or end is None:
            start = end = arrival
        elif time_windows[location]:
            lateness = max(0, end - time_windows[location][-1][1])
        stops.append(StopTimes(location, arrival, start, end, lateness))
        arrival = end
        while i < len(schedule) and kinds[i] in ("Travel", "Wait"):
            if kinds[i] == "Travel":
                arrival = schedule[i]._0.window[1]
            i += 1
    return stops
