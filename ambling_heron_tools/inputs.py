"""Checks of solve()'s arguments that name what is wrong, and warnings for likely unit mistakes.

solve() converts its arguments but compares no sizes: a list too short for a location fails
only when the search reads it, with a message that names neither the argument nor the location.
check_inputs() looks at everything before anything is solved.
"""

from __future__ import annotations

import datetime
import operator
import warnings
from collections.abc import Mapping
from typing import TypedDict

# Whole seconds whose count of milliseconds fits in 64 signed bits: the module's duration range.
MAX_SECONDS = 9_223_372_036_854_775
_U64 = 2**64
_DAY = 86_400
# Window ends before this are in 1970: seconds of the day, most likely, not Unix timestamps.
_END_OF_1970 = 365 * _DAY
# Timestamps past this are after the year 5138: milliseconds, most likely.
_SECONDS_UNTIL_5138 = 10**11
_DAYS_PER_400_YEARS = 146_097


class SolveInputs(TypedDict, total=False):
    """The keyword arguments of ambling_heron.solve() that describe an instance (all but
    time_limit), as plain lists."""

    distance_matrix: list[list[int]]
    duration_matrix: list[list[int]]  # seconds
    job_durations: list[int]  # seconds
    time_windows: list[list[tuple[int, int]]]  # Unix seconds, both ends inclusive
    operation_times: tuple[int, int]  # seconds after midnight UTC


class InputWarning(UserWarning):
    """An input that solve() accepts but that most likely does not mean what was meant."""


def _items(value: object, where: str) -> list[object]:
    """The items of a sequence argument, as solve() iterates them."""
    if isinstance(value, str):
        raise TypeError(f"{where} is of type str: expected a sequence")
    if isinstance(value, Mapping) or not (
        hasattr(value, "__getitem__") and hasattr(value, "__iter__")
    ):
        raise TypeError(
            f"{where} is of type {type(value).__name__}: expected a sequence (a list, tuple or array)"
        )
    return list(value)


def _number(value: object, where: str) -> int:
    """A non-negative integer below 2**64, as solve() converts it."""
    try:
        number = operator.index(value)  # type: ignore[arg-type]
    except TypeError:
        hint = (
            "; round float arrays with np.rint(a).astype(np.int64)"
            if isinstance(value, float)
            or (type(value).__module__ == "numpy" and "float" in type(value).__name__)
            else ""
        )
        raise TypeError(
            f"{where} is {value!r} ({type(value).__name__}): expected a whole number{hint}"
        ) from None
    if not 0 <= number < _U64:
        raise ValueError(f"{where} is {number}: expected a number from 0 to 2**64 - 1")
    return number


def _seconds(value: object, where: str) -> int:
    number = _number(value, where)
    if number > MAX_SECONDS:
        raise ValueError(f"{where} is {number}: expected at most {MAX_SECONDS} seconds")
    return number


def _pair(value: object, where: str) -> tuple[int, int]:
    if not isinstance(value, tuple):
        raise TypeError(f"{where} is of type {type(value).__name__}: expected a (start, end) tuple")
    if len(value) != 2:
        raise ValueError(f"{where} has {len(value)} items: expected a (start, end) tuple")
    return _number(value[0], f"{where}[0]"), _number(value[1], f"{where}[1]")


def _rows(value: object, name: str, seconds: bool = False) -> list[list[int]]:
    rows = _items(value, name)
    number = _seconds if seconds else _number
    return [
        [number(entry, f"{name}[{i}][{j}]") for j, entry in enumerate(_items(row, f"{name}[{i}]"))]
        for i, row in enumerate(rows)
    ]


def _count(count: int, what: str) -> str:
    """'1 entry', '3 entries', '2 rows'."""
    if count == 1:
        return f"1 {what}"
    return f"{count} {what[:-1]}ies" if what.endswith("y") else f"{count} {what}s"


def _clock(seconds: int) -> str:
    return f"{seconds // 3600:02}:{seconds // 60 % 60:02}:{seconds % 60:02}"


def _year(timestamp: int) -> int:
    """The UTC year of a Unix timestamp, also beyond the years that datetime reaches."""
    cycles, days = divmod(timestamp // _DAY, _DAYS_PER_400_YEARS)
    return (datetime.date(1970, 1, 1) + datetime.timedelta(days)).year + 400 * cycles


def _warn(message: str) -> None:
    warnings.warn(message, InputWarning, stacklevel=3)


def check_inputs(
    distance_matrix: object,
    duration_matrix: object = None,
    job_durations: object = None,
    time_windows: object = None,
    operation_times: object = None,
    time_limit: object = None,
) -> None:
    """Raises TypeError or ValueError for an argument that solve() would refuse or fail on.

    The message names the argument and the row, location or window, and says what was expected.
    Inputs that solve() accepts but that most likely are mistakes (hours or milliseconds where
    seconds belong, windows out of time order, time inputs that are ignored) give an
    InputWarning. Takes solve()'s arguments, by position or keyword.
    """
    distances = _rows(distance_matrix, "distance_matrix")
    n = len(distances)
    if n == 0:
        raise ValueError("distance_matrix is empty: expected one row per location")
    for i, row in enumerate(distances):
        if len(row) < n:
            raise ValueError(
                f"distance_matrix[{i}] has {_count(len(row), 'entry')}: "
                f"expected at least {n}, one per location"
            )

    durations = (
        None if duration_matrix is None else _rows(duration_matrix, "duration_matrix", seconds=True)
    )
    jobs = (
        None
        if job_durations is None
        else [
            _seconds(job, f"job_durations[{i}]")
            for i, job in enumerate(_items(job_durations, "job_durations"))
        ]
    )
    windows = (
        None
        if time_windows is None
        else [
            [
                _pair(window, f"time_windows[{i}][{j}]")
                for j, window in enumerate(_items(location, f"time_windows[{i}]"))
            ]
            for i, location in enumerate(_items(time_windows, "time_windows"))
        ]
    )
    hours = None if operation_times is None else _pair(operation_times, "operation_times")
    if time_limit is not None:
        limit = _seconds(time_limit, "time_limit")
        if limit == 0:
            _warn(
                "time_limit=0 has passed before the first descent: the result is the starting route "
                "0 ... n-1, unimproved; leave time_limit out for one descent"
            )

    for i, location in enumerate(windows or []):
        for j, (start, end) in enumerate(location):
            if start > end:
                raise ValueError(
                    f"time_windows[{i}][{j}] is ({start}, {end}): its start is after its end"
                )
    if hours is not None:
        _check_hours(*hours)

    given = {"duration_matrix": durations, "job_durations": jobs, "time_windows": windows}
    missing = [name for name, value in given.items() if value is None]
    if missing:
        present = [name for name, value in given.items() if value is not None]
        if hours is not None:
            present.append("operation_times")
        if present:
            _warn(
                f"{' and '.join(present)} given without {' and '.join(missing)}: a schedule needs "
                "duration_matrix, job_durations and time_windows, so solve() ignores them"
            )
        return
    assert durations is not None and jobs is not None and windows is not None
    _check_sizes(n, durations, jobs, windows)
    _check_windows(windows[:n])


def _check_hours(start: int, end: int) -> None:
    if end == start or (end - start) % _U64 == _DAY:
        return  # around the clock: the pair is not read further
    if start <= 24 and end <= 24:
        _warn(
            f"operation_times is ({start}, {end}): these look like hours; expected seconds after "
            f"midnight, e.g. ({start} * 3600, {end} * 3600)"
        )
    start = _seconds(start, "operation_times[0]")
    end = _seconds(end, "operation_times[1]")
    opens, closes = start % _DAY, end % _DAY
    if opens >= closes:
        raise ValueError(
            f"operation_times is ({start}, {end}), read modulo one day "
            f"{_clock(opens)}-{_clock(closes)}: expected opening before closing on the same "
            "day (hours cannot span midnight; write a closing at midnight as 86399)"
        )
    if start >= _DAY or end >= _DAY:
        _warn(
            f"operation_times is ({start}, {end}): read modulo one day that is "
            f"{_clock(opens)}-{_clock(closes)}"
        )


def _check_sizes(
    n: int, durations: list[list[int]], jobs: list[int], windows: list[list[tuple[int, int]]]
) -> None:
    if len(durations) < n:
        raise ValueError(
            f"duration_matrix has {_count(len(durations), 'row')}: expected at least {n}, "
            "one per location"
        )
    for i, row in enumerate(durations[:n]):
        if len(row) < n:
            raise ValueError(
                f"duration_matrix[{i}] has {_count(len(row), 'entry')}: "
                f"expected at least {n}, one per location"
            )
    if len(jobs) < n:
        raise ValueError(
            f"job_durations has {_count(len(jobs), 'entry')}: "
            f"expected at least {n}, one per location"
        )
    if len(windows) < n:
        raise ValueError(
            f"time_windows has {_count(len(windows), 'list')}: expected at least {n}, "
            "one list of windows per location"
        )
    for i, location in enumerate(windows[:n]):
        if not location:
            raise ValueError(
                f"time_windows[{i}] is empty: the route could start there; give it one "
                "wide window, e.g. the whole planning horizon"
            )


def _check_windows(windows: list[list[tuple[int, int]]]) -> None:
    """Warns once for each kind of likely mistake, naming the first window that shows it."""
    early: str | None = None
    late: str | None = None
    for i, location in enumerate(windows):
        for j, (start, end) in enumerate(location):
            if early is None and end < _END_OF_1970:
                early = f"time_windows[{i}][{j}] is ({start}, {end}), in 1970"
            if late is None and end > _SECONDS_UNTIL_5138:
                late = f"time_windows[{i}][{j}] is ({start}, {end}), in the year {_year(end)}"
        for j in range(1, len(location)):
            if location[j][0] < location[j - 1][0] or location[j][1] < location[j - 1][1]:
                _warn(
                    f"time_windows[{i}] is not in time order: window {j} {location[j]} comes before window "
                    f"{j - 1} {location[j - 1]}; solve() takes them in the given order and counts lateness "
                    "against the last one: sort them"
                )
                break
    if early is not None:
        _warn(
            f"{early}: expected Unix timestamps (seconds since 1970-01-01 UTC), not seconds of the day; "
            "add the day's midnight as a timestamp"
        )
    if late is not None:
        _warn(f"{late}: expected Unix timestamps in seconds, not milliseconds")
