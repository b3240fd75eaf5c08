"""Local time: the module's clock read as the wall clock of one time zone.

The module's clock is UTC: instants are Unix seconds, every day has 86,400 s, and operating
hours are seconds after midnight UTC, opening and closing on the same day. Hours of 08:00-17:00
in Los Angeles are 16:00-01:00 UTC, which span midnight and cannot be given. A LocalClock
solves this by handing the module the zone's wall time instead: an instant becomes the Unix
seconds its local wall time would have if it were UTC, local hours become seconds after local
midnight, and the result's instants go back through the same reading.

Wall time is not real time where the zone changes its offset. A night that puts the clocks
forward has 23 h of real time but 24 h of wall time, and one that puts them back has 25 h: an
action that runs across the change (a travel through the night, or any action without operating
hours) takes one hour less (forward) or more (back) of real time than the schedule shows, and the
waits and the duration of a schedule that spans the change are off by that hour too. Actions
inside operating hours that keep the small hours closed never cross a change; only the night's
wait absorbs the hour. The wall time that a change skips (02:00-03:00 in Los Angeles in March)
has no instant; one that it repeats (01:00-02:00 in November) has two, which read as the same
seconds.

Needs the system's time zone database, or the tzdata package where there is none (Windows,
some minimal containers): pip install tzdata.
"""

from __future__ import annotations

import datetime as dt
from collections.abc import Sequence
from dataclasses import dataclass
from zoneinfo import ZoneInfo, ZoneInfoNotFoundError

from .results import AnyResult, Window, as_result
from .results import stops as _stops

_EPOCH = dt.datetime(1970, 1, 1)  # the module's clock is this wall clock, counted in seconds
_DAY = 86_400


@dataclass(frozen=True)
class LocalEvent:
    """One event of a schedule, in local time."""

    kind: str  # "work", "wait" or "travel"
    location: int | None  # the location of a work, None otherwise
    start: dt.datetime
    end: dt.datetime


@dataclass(frozen=True)
class LocalStop:
    """One stop of a route (see ambling_heron_tools.Stop), in local time; wait and lateness are
    seconds of the wall clock."""

    location: int
    arrival: dt.datetime
    start: dt.datetime
    end: dt.datetime
    wait: int
    lateness: int


def _time_of_day(clock_time: dt.time) -> int:
    """Seconds after midnight of a wall-clock time without zone."""
    if not isinstance(clock_time, dt.time):
        raise TypeError(f"expected a datetime.time, got {type(clock_time).__name__} {clock_time!r}")
    if clock_time.tzinfo is not None:
        raise ValueError(
            f"{clock_time.isoformat()} has a time zone: give the local wall time without one"
        )
    return clock_time.hour * 3600 + clock_time.minute * 60 + clock_time.second


def _zone_info(zone: str | ZoneInfo) -> ZoneInfo:
    if isinstance(zone, ZoneInfo):
        return zone
    if not isinstance(zone, str):
        raise TypeError(f"zone is of type {type(zone).__name__}: expected an IANA name or ZoneInfo")
    try:
        return ZoneInfo(zone)
    except (ZoneInfoNotFoundError, ValueError):
        raise ValueError(
            f"unknown time zone {zone!r}: expected an IANA name such as 'Europe/Lisbon' "
            "(where the system has no zone database, pip install tzdata)"
        ) from None


class LocalClock:
    """The module's clock read as the wall clock of one IANA time zone.

    `seconds`, `at`, `window` and `hours` turn local times into the module's inputs; `datetime`,
    `span`, `events` and `stops` turn a result's instants back into aware datetimes. Seconds
    are whole: sub-second parts are dropped, as the module drops them.
    """

    __slots__ = ("_zone",)

    def __init__(self, zone: str | ZoneInfo) -> None:
        """`zone` is an IANA name ("America/Los_Angeles") or a ZoneInfo. Raises ValueError for
        a name the zone database does not know."""
        self._zone = _zone_info(zone)

    @property
    def zone(self) -> ZoneInfo:
        """The clock's time zone."""
        return self._zone

    def __repr__(self) -> str:
        return f"LocalClock({self.zone.key!r})"

    def __eq__(self, other: object) -> bool:
        return isinstance(other, LocalClock) and self.zone.key == other.zone.key

    def __hash__(self) -> int:
        return hash(self.zone.key)

    def __reduce__(self) -> tuple[type[LocalClock], tuple[str]]:
        return LocalClock, (self.zone.key,)

    def _wall(self, moment: dt.datetime) -> dt.datetime:
        """The local wall time of an aware datetime, without zone."""
        if not isinstance(moment, dt.datetime):
            raise TypeError(f"expected an aware datetime, got {type(moment).__name__} {moment!r}")
        if moment.utcoffset() is None:
            raise ValueError(
                f"{moment.isoformat()} has no time zone: give tzinfo=ZoneInfo("
                f"{self.zone.key!r}) for a local time, or timezone.utc"
            )
        tzinfo = moment.tzinfo
        if tzinfo is not self.zone and getattr(tzinfo, "key", None) != self.zone.key:
            moment = moment.astimezone(self.zone)
        # A datetime of this zone keeps the wall time it was written with, even one the clocks
        # skip: that reading is what the caller means.
        return moment.replace(tzinfo=None)

    def seconds(self, moment: dt.datetime) -> int:
        """The module's seconds of an aware datetime: its wall time in this zone read as UTC.

        A naive datetime raises ValueError: it names no instant.
        """
        return (self._wall(moment) - _EPOCH) // dt.timedelta(seconds=1)

    def at(self, day: dt.date, clock_time: dt.time) -> int:
        """The module's seconds of a local wall time on a local date."""
        if isinstance(day, dt.datetime) or not isinstance(day, dt.date):
            raise TypeError(f"expected a datetime.date, got {type(day).__name__} {day!r}")
        return _time_of_day(clock_time) + (day - _EPOCH.date()).days * _DAY

    def window(self, start: dt.datetime, end: dt.datetime) -> Window:
        """A time window from two aware datetimes, both ends inclusive, as solve() takes it.

        Raises ValueError when the end's wall time is before the start's, as can happen within
        the hour that the clocks are put back.
        """
        first, last = self.seconds(start), self.seconds(end)
        if last < first:
            raise ValueError(
                f"the window ends at {end.isoformat()} before it starts at {start.isoformat()} "
                f"on the wall clock of {self.zone.key}"
            )
        return first, last

    def hours(self, start: dt.time, end: dt.time) -> Window:
        """Local daily hours as solve()'s operation_times: seconds after local midnight.

        The hours must open and close on the same day (closing at midnight is 23:59:59).
        """
        opens, closes = _time_of_day(start), _time_of_day(end)
        if not opens < closes:
            raise ValueError(
                f"hours {start.isoformat()}-{end.isoformat()} cannot span midnight: "
                "they must open and close on the same day (close at 23:59:59 for midnight)"
            )
        return opens, closes

    def datetime(self, seconds: int, fold: int = 0) -> dt.datetime:
        """The aware datetime of the module's seconds: the wall time they read as, in this zone.

        A wall time that occurs twice (the hour the clocks are put back) is its first occurrence,
        or its second with fold=1. One that does not occur (the hour they skip) comes out as the
        clocks read after the change, an hour later (an hour earlier with fold=1).
        """
        wall = _EPOCH + dt.timedelta(seconds=seconds)
        return (
            wall.replace(tzinfo=self.zone, fold=fold)
            .astimezone(dt.timezone.utc)
            .astimezone(self.zone)
        )

    def span(self, result: AnyResult) -> tuple[dt.datetime, dt.datetime]:
        """The start and end of a result's schedule."""
        plain = as_result(result)
        if plain.start_time is None or plain.end_time is None:
            raise ValueError("the result has no schedule: solve() ran without time inputs")
        return self.datetime(plain.start_time), self.datetime(plain.end_time)

    def events(self, result: AnyResult) -> list[LocalEvent]:
        """The schedule of a result, one LocalEvent per event, in schedule order."""
        schedule = as_result(result).schedule
        if schedule is None:
            raise ValueError("the result has no schedule: solve() ran without time inputs")
        return [
            LocalEvent(
                event["kind"],
                event["location"],
                self.datetime(event["start"]),
                self.datetime(event["end"]),
            )
            for event in schedule
        ]

    def stops(
        self,
        result: AnyResult,
        duration_matrix: Sequence[Sequence[int]],
        job_durations: Sequence[int],
        time_windows: Sequence[Sequence[Window]],
    ) -> list[LocalStop]:
        """ambling_heron_tools.stops() in local time: one LocalStop per location of the route."""
        return [
            LocalStop(
                stop.location,
                self.datetime(stop.arrival),
                self.datetime(stop.start),
                self.datetime(stop.end),
                stop.wait,
                stop.lateness,
            )
            for stop in _stops(result, duration_matrix, job_durations, time_windows)
        ]


def as_clock(zone: LocalClock | str | ZoneInfo) -> LocalClock:
    """A LocalClock, or the clock of a zone name or ZoneInfo."""
    return zone if isinstance(zone, LocalClock) else LocalClock(zone)
