"""Two days of deliveries in Los Angeles, in local time, across the night the clocks go forward.

08:00-17:00 in Los Angeles is 16:00-01:00 UTC: hours that span midnight, which the module
refuses. A LocalClock hands the module the wall clock instead, and reads the result back as
aware datetimes. On the night of Saturday 2026-03-07 the clocks go from 02:00 PST to 03:00 PDT:
the module waits the 15 h from closing to opening, which are 14 h of real time.

    python examples/local_time.py
"""

from __future__ import annotations

import math
from datetime import date, datetime, time, timedelta, timezone

import ambling_heron
from ambling_heron_tools import LocalClock, SolveInputs, check_inputs

CLOCK = LocalClock("America/Los_Angeles")
SATURDAY = date(2026, 3, 7)
SUNDAY = SATURDAY + timedelta(days=1)
HOURS = (time(8), time(17))
SPEED_M_PER_S = 30_000 / 3600

# name, latitude, longitude, minutes of work, day, opens, closes (local wall time)
STOPS = [
    # The depot is open for one minute at 08:00 on Saturday, so only routes that start there
    # are on time.
    ("Depot, Vernon", 34.0039, -118.2301, 1, SATURDAY, time(8), time(8, 1)),
    ("Market, Santa Monica", 34.0195, -118.4912, 90, SATURDAY, time(9), time(13)),
    ("Studio, Culver City", 34.0211, -118.3965, 120, SATURDAY, time(8), time(17)),
    ("Theatre, Hollywood", 34.0928, -118.3287, 90, SATURDAY, time(11), time(17)),
    ("Gallery, Koreatown", 34.0618, -118.3004, 60, SATURDAY, time(13), time(17)),
    ("Library, Pasadena", 34.1478, -118.1445, 120, SUNDAY, time(8), time(12)),
    ("Stadium, Downtown", 34.0430, -118.2673, 120, SUNDAY, time(10), time(15)),
    ("Aquarium, Long Beach", 33.7620, -118.1969, 90, SUNDAY, time(12), time(17)),
]


def metres(a: tuple[float, float], b: tuple[float, float]) -> int:
    """Great-circle distance, rounded to whole metres."""
    la1, lo1, la2, lo2 = map(math.radians, (*a, *b))
    h = (
        math.sin((la2 - la1) / 2) ** 2
        + math.cos(la1) * math.cos(la2) * math.sin((lo2 - lo1) / 2) ** 2
    )
    return round(2 * 6_371_000 * math.asin(math.sqrt(h)))


def inputs() -> SolveInputs:
    """The keyword arguments of solve(), every time on the Los Angeles wall clock."""
    places = [(lat, lon) for _, lat, lon, *_ in STOPS]
    distance = [[metres(a, b) for b in places] for a in places]
    return {
        "distance_matrix": distance,
        "duration_matrix": [[round(d / SPEED_M_PER_S) for d in row] for row in distance],
        "job_durations": [minutes * 60 for _, _, _, minutes, *_ in STOPS],
        "time_windows": [
            [CLOCK.window(at(day, opens), at(day, closes))] for *_, day, opens, closes in STOPS
        ],
        "operation_times": CLOCK.hours(*HOURS),
    }


def at(day: date, clock_time: time) -> datetime:
    return datetime.combine(day, clock_time, tzinfo=CLOCK.zone)


def shown(moment: datetime) -> str:
    return moment.strftime("%a %H:%M %Z")


def span(length: timedelta) -> str:
    minutes = int(length.total_seconds()) // 60
    return f"{minutes // 60} h {minutes % 60:02} min"


def main() -> None:
    day = inputs()
    check_inputs(**day)
    utc_hours = tuple(
        at(SATURDAY, hour).astimezone(timezone.utc).strftime("%H:%M") for hour in HOURS
    )
    print(
        f"Hours 08:00-17:00 in {CLOCK.zone.key} are {utc_hours[0]}-{utc_hours[1]} UTC, which "
        "span midnight;"
    )
    print(f"on the wall clock they are operation_times={day['operation_times']}.")
    result = ambling_heron.solve(**day)
    start, end = CLOCK.span(result)
    print()
    print(f"Deliveries from {shown(start)} to {shown(end)}, one descent:")
    print(f"  route: {' -> '.join(STOPS[k][0].split(',')[0] for k in result.route)}")
    print(f"  lateness {result.lateness} s, distance {result.distance} m")
    print()
    print(f"  {'from':>13}  {'to':>13}  {'what':<6} where")
    events = CLOCK.events(result)
    for event in events:
        where = STOPS[event.location][0] if event.location is not None else ""
        print(
            f"  {shown(event.start):>13}  {shown(event.end):>13}  {event.kind:<6} {where}".rstrip()
        )
    print()
    print(f"  {'arrive':>13}  {'start':>13}  {'end':>13}  stop")
    for stop in CLOCK.stops(
        result, day["duration_matrix"], day["job_durations"], day["time_windows"]
    ):
        print(
            f"  {shown(stop.arrival):>13}  {shown(stop.start):>13}  {shown(stop.end):>13}  "
            f"{STOPS[stop.location][0]}"
        )
    night = next(e for e in events if e.kind == "wait" and e.end.date() > e.start.date())
    # Aware datetimes of one zone subtract on the wall clock; through UTC they give real time.
    wall = night.end - night.start
    real = night.end.astimezone(timezone.utc) - night.start.astimezone(timezone.utc)
    print()
    print(
        f"The night's wait: {span(wall)} on the wall clock, which the module counts, and "
        f"{span(real)} of real time."
    )


if __name__ == "__main__":
    main()
