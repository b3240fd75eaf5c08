"""The demo of `make demo`: one tour by distance alone, then a day of deliveries by schedule."""

from __future__ import annotations

from delivery_day import STOPS, clock, inputs, minutes

import ambling_heron
from ambling_heron_tools import check_inputs, stops, summary


def print_schedule(result: ambling_heron.PyOutput) -> None:
    """The schedule as a table of clock times, kinds and locations."""
    print(f"  {'from':>5}  {'to':>5}  {'what':<7} where")
    for ev in result.schedule or []:
        what = type(ev).__name__.removeprefix("PyEvent_").lower()  # work, wait or travel
        start, end = ev._0.window
        location = getattr(ev._0, "location", None)  # only work has a location
        where = STOPS[location].name if location is not None else ""
        print(f"  {clock(start):>5}  {clock(end):>5}  {what:<7} {where}")


def main() -> None:
    day = inputs()
    check_inputs(**day)  # names the argument and location of anything solve() would trip on

    plain = ambling_heron.solve(day["distance_matrix"])
    print("Shortest tour by distance alone (one descent from the identity route):")
    print("  route:", " -> ".join(str(k) for k in plain.route))
    print(
        f"  distance: {plain.distance} m, iterations: {plain.iterations}, "
        f"time taken: {plain.time_taken_microseconds} us"
    )

    result = ambling_heron.solve(**day, time_limit=1)
    print()
    print("Deliveries on Monday 2026-12-21, hours 08:00-17:00, best route found in 1 s:")
    print("  route:", " -> ".join(STOPS[k].name.split(",")[0] for k in result.route))
    print(
        f"  distance: {result.distance} m, iterations: {result.iterations}, "
        f"time taken: {result.time_taken_microseconds} us"
    )
    assert result.start_time is not None and result.end_time is not None  # time inputs given
    print(
        f"  start {clock(result.start_time)}, end {clock(result.end_time)}; "
        f"lateness {minutes(result.lateness)}, working {minutes(result.working_time)}, "
        f"waiting {minutes(result.waiting_time)}, traveling {minutes(result.traveling_time)}, "
        f"duration {minutes(result.duration)}"
    )
    print_schedule(result)
    print()
    print("  Per stop:")
    print(f"  {'arrive':>6}  {'start':>5}  {'end':>5}  {'wait':>6}  {'late':>5}  stop")
    for stop in stops(result, day["duration_matrix"], day["job_durations"], day["time_windows"]):
        print(
            f"  {clock(stop.arrival):>6}  {clock(stop.start):>5}  {clock(stop.end):>5}  "
            f"{minutes(stop.wait):>6}  {minutes(stop.lateness):>5}  {STOPS[stop.location].name}"
        )
    print()
    print("  In one line:", summary(result))


if __name__ == "__main__":
    main()
