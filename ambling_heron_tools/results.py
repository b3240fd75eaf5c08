"""A result as plain values: the companion's Result, one record per stop, a dict, a summary.

Every function here takes a module result (PyOutput), a Result or a ResultDict alike.
"""

from __future__ import annotations

from collections.abc import Sequence
from dataclasses import dataclass, fields
from typing import Any, TypeAlias, TypedDict, cast

import ambling_heron

Window = tuple[int, int]


@dataclass(frozen=True)
class Stop:
    """One stop of a route; times are Unix seconds, durations seconds.

    The wait is all the time between arrival and the end of the work that is not work: waiting
    for a window, for opening time and for the nights a work is cut by. A stop whose job takes
    no time does nothing at all, so it starts and ends when it is reached and never waits.
    """

    location: int
    arrival: int  # the end of the travel that reached it; the schedule's start for the first
    start: int  # the start of its first piece of work
    end: int  # the end of its last piece of work
    wait: int
    lateness: int  # how far its work ended past the end of its location's last window


class Event(TypedDict):
    """One piece of a schedule as plain values: its kind, its location, its Unix seconds."""

    kind: str  # "work", "wait" or "travel"
    location: int | None  # the location of a work, None otherwise
    start: int
    end: int


class ResultDict(TypedDict):
    """Every figure of a result as plain values; None where solve() had no time inputs."""

    route: list[int]
    distance: int
    lateness: int | None
    duration: int | None
    working_time: int | None
    waiting_time: int | None
    traveling_time: int | None
    start_time: int | None
    end_time: int | None
    iterations: int
    time_taken_microseconds: int
    schedule: list[Event] | None


_KINDS: dict[type, str] = {}


def _kind(event: object) -> str:
    kind = _KINDS.get(type(event))
    if kind is None:
        kind = _KINDS[type(event)] = type(event).__name__.removeprefix("PyEvent_").lower()
    return kind


def _events(result: ambling_heron.PyOutput) -> list[Event] | None:
    schedule = result.schedule
    if schedule is None:
        return None
    plain: list[Event] = []
    for event in schedule:
        (payload,) = event
        start, end = payload.window
        kind = _kind(event)
        location = getattr(payload, "location", None)
        plain.append({"kind": kind, "location": location, "start": start, "end": end})
    return plain


@dataclass(frozen=True)
class Result:
    """A result as plain values: what solve() returns, and what the companion's descend(),
    search() and best_of() return. It pickles, compares by value, and reads like a ResultDict
    too (result["distance"]).

    Times are Unix seconds and durations seconds; the time figures and the schedule are None
    where the instance had no time inputs. `interrupted` is true when Ctrl-C ended the search
    that found it: the best found until then.
    """

    route: list[int]
    distance: int
    lateness: int | None
    duration: int | None
    working_time: int | None
    waiting_time: int | None
    traveling_time: int | None
    start_time: int | None
    end_time: int | None
    iterations: int
    time_taken_microseconds: int
    schedule: list[Event] | None
    interrupted: bool = False

    def __getitem__(self, key: str) -> Any:
        if key not in ResultDict.__annotations__:
            raise KeyError(key)
        return getattr(self, key)

    def to_dict(self) -> ResultDict:
        """Every figure as a ResultDict (without `interrupted`)."""
        plain: dict[str, Any] = {name: getattr(self, name) for name in ResultDict.__annotations__}
        plain["route"] = list(self.route)
        if self.schedule is not None:
            plain["schedule"] = [dict(event) for event in self.schedule]
        return cast(ResultDict, plain)

    def rank(self) -> tuple[int, ...]:
        """The module's order of results, smallest best (see rank())."""
        return rank(self)


AnyResult: TypeAlias = ambling_heron.PyOutput | Result | ResultDict


def as_result(result: AnyResult) -> Result:
    """The Result of a module result, a Result (itself) or a ResultDict."""
    if isinstance(result, Result):
        return result
    if isinstance(result, dict):
        names = {f.name for f in fields(Result)}
        plain: dict[str, Any] = {key: value for key, value in result.items() if key in names}
        return Result(**plain)
    # A module result has every figure of a ResultDict as an attribute of the same name; its
    # schedule becomes plain records.
    figures = (name for name in ResultDict.__annotations__ if name != "schedule")
    return Result(**{name: getattr(result, name) for name in figures}, schedule=_events(result))


def events(result: AnyResult) -> list[Event] | None:
    """The schedule as plain records, or None without time inputs."""
    if isinstance(result, Result):
        return result.schedule
    if isinstance(result, dict):
        return result["schedule"]
    return _events(result)


def result_dict(result: AnyResult) -> ResultDict:
    """Everything a result holds, as a dict of plain values that pickles and compares."""
    return as_result(result).to_dict()


def rank(result: AnyResult) -> tuple[int, ...]:
    """The module's order of results, smallest best: lateness, traveling time, duration, waiting
    time, then distance; distance alone without time inputs."""
    plain = as_result(result)
    figures = (plain.lateness, plain.traveling_time, plain.duration, plain.waiting_time)
    return tuple(figure for figure in figures if figure is not None) + (plain.distance,)


def _span(seconds: int) -> str:
    hours, rest = divmod(seconds, 3600)
    return f"{hours} h {rest // 60:02} min" if hours else f"{rest // 60} min {rest % 60:02} s"


def summary(result: AnyResult) -> str:
    """One line: size, distance, the time figures when there are any, descents and search time."""
    plain = result_dict(result)
    parts = [f"{len(plain['route'])} stops", f"distance {plain['distance']}"]
    if plain["lateness"] is not None:
        assert plain["duration"] is not None and plain["traveling_time"] is not None
        assert plain["waiting_time"] is not None and plain["working_time"] is not None
        parts += [
            f"lateness {plain['lateness']} s",
            f"duration {_span(plain['duration'])}",
            f"working {_span(plain['working_time'])}",
            f"traveling {_span(plain['traveling_time'])}",
            f"waiting {_span(plain['waiting_time'])}",
        ]
    descents = plain["iterations"]
    parts.append(
        f"{descents} descent{'' if descents == 1 else 's'} in "
        f"{plain['time_taken_microseconds'] / 1e6:.3f} s"
    )
    if as_result(result).interrupted:
        parts.append("interrupted")
    return ", ".join(parts)


def stops(
    result: AnyResult,
    duration_matrix: Sequence[Sequence[int]],
    job_durations: Sequence[int],
    time_windows: Sequence[Sequence[Window]],
) -> list[Stop]:
    """One Stop per location of result.route, in visiting order, from the result's schedule.

    Takes the time inputs the result was solved with: the schedule's travel pieces do not say
    which leg they belong to, and a stop whose job takes no time has no pieces at all, so the
    travel durations tell where one leg ends and the next begins.
    """
    plain = as_result(result)
    schedule, start_time = plain.schedule, plain.start_time
    if schedule is None or start_time is None:
        raise ValueError("the result has no schedule: solve() ran without time inputs")
    route = plain.route
    position = 0  # the next event of the schedule

    def take(kind: str, seconds: int, location: int | None) -> tuple[int, int] | None:
        """Consumes `seconds` of pieces of one kind and the waits among them: (first start, last end)."""
        nonlocal position
        first: int | None = None
        last = 0
        while seconds > 0:
            if position >= len(schedule):
                raise ValueError(
                    "the schedule ends early: these are not the inputs it was solved with"
                )
            event = schedule[position]
            position += 1
            if event["kind"] == "wait":
                continue
            if event["kind"] != kind or event["location"] != location:
                raise ValueError("the schedule does not match these inputs")
            first = event["start"] if first is None else first
            last = event["end"]
            seconds -= last - event["start"]
        return None if first is None else (first, last)

    table: list[Stop] = []
    arrival = start_time
    for k, location in enumerate(route):
        job = job_durations[location]
        work = take("work", job, location)
        if work is None:
            start = end = arrival
            lateness = 0
        else:
            start, end = work
            windows = time_windows[location]
            lateness = max(0, end - windows[-1][1]) if windows else 0
        table.append(
            Stop(location, arrival, start, end, end - arrival - job if job > 0 else 0, lateness)
        )
        leg = take("travel", duration_matrix[location][route[(k + 1) % len(route)]], None)
        arrival = end if leg is None else leg[1]
    return table
