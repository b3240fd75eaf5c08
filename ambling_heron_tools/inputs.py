"""Checks of solve()'s arguments that name what is wrong, and warnings for likely unit mistakes.

solve() converts its arguments but compares no sizes: a list too short for a location fails
only when the search reads it, with a message that names neither the argument nor the location.
check_inputs() reads the arguments as solve() reads them, applies the module's ranges, and
looks at sizes and sums before anything is solved.
"""

from __future__ import annotations

import ctypes
import datetime
import operator
import warnings
from collections.abc import Callable
from typing import Any, TypedDict

# Whole seconds whose count of milliseconds fits in 64 signed bits: the module's duration range.
MAX_SECONDS = 9_223_372_036_854_775
_U64 = 2**64
_DAY = 86_400
_DAYS_PER_400_YEARS = 146_097
# Window ends before this are in 1970: seconds of the day, most likely, not Unix timestamps.
_END_OF_1970 = 365 * _DAY
# Timestamps past datetime's last second (9999-12-31 23:59:59, a common "no end"): milliseconds,
# most likely.
_END_OF_9999 = 253_402_300_799
# Jobs and legs all this short in seconds are most likely minutes.
_MINUTES_LIKE = 300


def _days_from_civil(year: int, month: int, day: int) -> int:
    """Days from 1970-01-01 in the proleptic Gregorian calendar, for any year."""
    year -= month <= 2
    era = year // 400
    year_of_era = year - era * 400
    day_of_year = (153 * (month - 3 if month > 2 else month + 9) + 2) // 5 + day - 1
    day_of_era = year_of_era * 365 + year_of_era // 4 - year_of_era // 100 + day_of_year
    return era * _DAYS_PER_400_YEARS + day_of_era - 719_468


# The module's instants: -262143-01-01 00:00:00 to 262142-12-31 23:59:59 UTC, as Unix seconds.
INSTANT_MIN = _days_from_civil(-262_143, 1, 1) * _DAY
INSTANT_MAX = _days_from_civil(262_142, 12, 31) * _DAY + _DAY - 1

NAMES = (
    "distance_matrix",
    "duration_matrix",
    "job_durations",
    "time_windows",
    "operation_times",
    "time_limit",
)


class SolveInputs(TypedDict, total=False):
    """The keyword arguments of ambling_heron.solve() that describe an instance (all but
    time_limit), as plain lists."""

    distance_matrix: list[list[int]]
    duration_matrix: list[list[int]]  # seconds
    job_durations: list[int]  # seconds
    time_windows: list[list[tuple[int, int]]]  # Unix seconds, both ends inclusive
    operation_times: tuple[int, int]  # seconds after midnight UTC


class InputWarning(UserWarning):
    """An input that solve() accepts but that most likely does not mean what was meant, or one
    under which solve() may fail, depending on the route its search finds."""


def _warn(message: str) -> None:
    warnings.warn(message, InputWarning, stacklevel=4)


def _sequence_check() -> Callable[[object], bool]:
    """PySequence_Check, the test solve() applies, where ctypes reaches the C API."""
    try:
        check = ctypes.pythonapi.PySequence_Check
    except AttributeError:  # pragma: no cover - an interpreter without the C API
        return lambda value: not isinstance(value, dict) and hasattr(type(value), "__getitem__")
    check.argtypes = [ctypes.py_object]
    check.restype = ctypes.c_int
    return lambda value: bool(check(value))


_is_sequence = _sequence_check()


def _is_data_frame(value: object) -> bool:
    # pandas is not a dependency: a DataFrame is known by what it has.
    return all(hasattr(value, name) for name in ("to_numpy", "columns", "iloc"))


def _is_series(value: object) -> bool:
    return all(hasattr(value, name) for name in ("to_numpy", "iloc", "dtype")) and not hasattr(
        value, "columns"
    )


def _raised(where: str, doing: str, error: Exception) -> ValueError:
    return ValueError(f"{where}: {doing} raised {type(error).__name__}: {error}")


def _items(value: object, where: str) -> list[Any]:
    """The items of a sequence argument, as solve() takes them: by iteration, its length unread."""
    if isinstance(value, str):
        raise TypeError(f"{where} is of type str: expected a sequence")
    if _is_data_frame(value):
        raise TypeError(
            f"{where} is a pandas DataFrame, whose iteration gives its column labels, not its "
            f"rows: pass {where}.to_numpy() (after df.round().astype('int64') for floats)"
        )
    if _is_series(value):
        value = value.to_numpy()  # type: ignore[attr-defined]
    if not _is_sequence(value):
        raise TypeError(
            f"{where} is of type {type(value).__name__}: expected a sequence (a list, tuple or array)"
        )
    items = []
    try:
        for item in iter(value):  # type: ignore[call-overload]
            items.append(item)
    except Exception as error:
        raise _raised(where, "iterating it", error) from error
    return items


def _float_hint(value: object) -> str:
    if isinstance(value, float) or (
        type(value).__module__ == "numpy" and "float" in type(value).__name__
    ):
        return "; round float arrays with np.rint(a).astype(np.int64)"
    return ""


def _number(value: object, where: str) -> int:
    """A whole number from 0 to 2**64 - 1, as solve() converts it (an int as it is, anything
    else through __index__)."""
    if isinstance(value, int):
        number = int.__index__(value)  # the value itself, whatever a subclass overrides
    else:
        try:
            number = int.__index__(operator.index(value))  # type: ignore[arg-type]
        except TypeError:
            try:
                shown = repr(value)
            except Exception:
                shown = "an object"
            raise TypeError(
                f"{where} is {shown} ({type(value).__name__}): expected a whole number"
                f"{_float_hint(value)}"
            ) from None
        except Exception as error:
            raise _raised(where, "its __index__", error) from error
    if not 0 <= number < _U64:
        raise ValueError(f"{where} is {number}: expected a number from 0 to 2**64 - 1")
    return number


def _signed(number: int) -> int:
    """The module's reading of an unsigned 64-bit value as signed (2**64 - 1 is -1)."""
    return number - _U64 if number >= 2**63 else number


def _numbers(value: object, where: str) -> list[int]:
    """A sequence of whole numbers; an exact integer numpy array is read at once."""
    array = _integer_array(value, 1)
    if array is not None:
        return _array_values(array, where)  # type: ignore[no-any-return]
    if type(value) in (list, tuple) and set(map(type, value)) == {int}:  # type: ignore[call-overload]
        # Exact ints in an exact list or tuple read as they are: one look at the extremes.
        items: list[int] = list(value)  # type: ignore[call-overload]
        if min(items) >= 0 and max(items) < _U64:
            return items
    return [_number(item, f"{where}[{k}]") for k, item in enumerate(_items(value, where))]


def _rows(value: object, where: str) -> list[list[int]]:
    array = _integer_array(value, 2)
    if array is not None:
        return _array_values(array, where)  # type: ignore[no-any-return]
    return [_numbers(row, f"{where}[{i}]") for i, row in enumerate(_items(value, where))]


def _integer_array(value: object, ndim: int) -> Any:
    """An exact numpy array of integers with `ndim` dimensions, or None: its items are what
    solve() would read one by one, so one vectorised look decides for all of them."""
    if type(value).__name__ != "ndarray" or type(value).__module__ != "numpy":
        return None
    array: Any = value
    if array.ndim != ndim or array.dtype.kind not in "iu":
        return None
    return array


def _array_values(array: Any, where: str) -> Any:
    if array.dtype.kind == "i" and array.size and array.min() < 0:
        place = tuple(int(k) for k in next(zip(*(array < 0).nonzero(), strict=True)))
        index = "".join(f"[{k}]" for k in place)
        raise ValueError(f"{where}{index} is {array[place]}: expected a number from 0 to 2**64 - 1")
    return array.tolist()


def _pair(value: object, where: str) -> tuple[int, int]:
    """A (start, end) tuple, read as solve() reads it: a tuple or tuple subclass of exactly two
    items, whatever its __len__ says."""
    if not isinstance(value, tuple):
        raise TypeError(f"{where} is of type {type(value).__name__}: expected a (start, end) tuple")
    size = tuple.__len__(value)
    if size != 2:
        raise ValueError(f"{where} has {size} items: expected a (start, end) tuple")
    first, second = tuple.__getitem__(value, 0), tuple.__getitem__(value, 1)
    return _number(first, f"{where}[0]"), _number(second, f"{where}[1]")


def _seconds(number: int, where: str, negative: list[str]) -> int:
    """A duration in whole seconds as the module reads it: signed, within ±MAX_SECONDS. Values
    of 2**63 and above read as negative; the first such place is kept in `negative`."""
    seconds = _signed(number)
    if seconds > MAX_SECONDS:
        raise ValueError(f"{where} is {number}: expected at most {MAX_SECONDS} seconds")
    if seconds < -MAX_SECONDS:
        raise ValueError(
            f"{where} is {number}, which solve() reads as {seconds} seconds: expected at most "
            f"{MAX_SECONDS} seconds"
        )
    if seconds < 0 and not negative:
        negative.append(f"{where} is {number}, which solve() reads as {seconds} s")
    return seconds


def _durations(numbers: list[int], where: str, negative: list[str]) -> list[int]:
    if not numbers or max(numbers) <= MAX_SECONDS:
        return numbers  # every value reads as itself
    return [_seconds(number, f"{where}[{k}]", negative) for k, number in enumerate(numbers)]


def _instant(number: int, where: str) -> int:
    """A Unix timestamp as the module reads it: signed, within its instants."""
    seconds = _signed(number)
    if not INSTANT_MIN <= seconds <= INSTANT_MAX:
        read = "" if seconds == number else f", which solve() reads as {seconds}"
        raise ValueError(
            f"{where} is {number}{read}: expected a Unix timestamp from {INSTANT_MIN} to "
            f"{INSTANT_MAX} (the years -262143 to 262142)"
        )
    return seconds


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
    Sequences are read as solve() reads them (by iteration; numpy arrays and pandas Series
    alike; a pandas DataFrame is refused with what to pass instead), and every value is held to
    the module's ranges: durations within ±9223372036854775 s, timestamps within the years
    -262143 to 262142, tours whose distance fits in 64 bits, schedules that stay within those
    years.

    Inputs that solve() accepts but that most likely are mistakes (hours, minutes or
    milliseconds where seconds belong, windows out of time order, time inputs that are
    ignored, values that read as negative) give an InputWarning, and so do inputs under which
    solve() fails or not depending on the route it finds (tours that may sum past 2**64 - 1).
    Takes solve()'s arguments, by position or keyword.
    """
    # Conversion, in solve()'s order of parameters: types, shapes of pairs, 0 <= value < 2**64.
    distances = _rows(distance_matrix, "distance_matrix")
    durations = None if duration_matrix is None else _rows(duration_matrix, "duration_matrix")
    jobs = None if job_durations is None else _numbers(job_durations, "job_durations")
    windows = (
        None
        if time_windows is None
        else [
            [
                _pair(window, f"time_windows[{i}][{j}]")
                for j, window in enumerate(_items(row, f"time_windows[{i}]"))
            ]
            for i, row in enumerate(_items(time_windows, "time_windows"))
        ]
    )
    hours = None if operation_times is None else _pair(operation_times, "operation_times")
    limit = None if time_limit is None else _number(time_limit, "time_limit")

    # The module's ranges, in the order its pipeline converts the values.
    negative: list[str] = []
    travel = (
        None
        if durations is None
        else [_durations(row, f"duration_matrix[{i}]", negative) for i, row in enumerate(durations)]
    )
    work = None if jobs is None else _durations(jobs, "job_durations", negative)
    instants = None if windows is None else _instants(windows)
    open_seconds = None if hours is None else _hours(hours, negative)
    # A limit that has passed before the first descent leaves the route 0 ... n - 1 alone,
    # evaluated once: only what that route reads must be there.
    identity = False
    if limit is not None:
        if _seconds(limit, "time_limit", negative) <= 0:
            identity = True
            _warn(
                f"time_limit={limit} has passed before the first descent: the result is the "
                "starting route 0 ... n-1, unimproved; leave time_limit out for one descent"
            )
            negative = [place for place in negative if not place.startswith("time_limit")]
    if negative:
        _warn(
            f"{negative[0]}: values of 2**63 and above read as negative seconds, and a negative "
            "duration does nothing"
        )

    n = len(distances)
    if n == 0:
        raise ValueError("distance_matrix is empty: expected one row per location")
    _check_rows(distances, n, "distance_matrix", identity)

    given = {"duration_matrix": travel, "job_durations": work, "time_windows": instants}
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
        _check_distance_sums(distances, n, timed=False, identity=identity)
        return
    assert travel is not None and work is not None and instants is not None
    _check_sizes(n, travel, work, instants, identity)
    _check_distance_sums(distances, n, timed=True, identity=identity)
    _check_schedule_range(n, travel, work, instants, open_seconds, identity)
    _check_windows(instants[:n])
    _check_minutes(n, travel, work)


def _instants(windows: list[list[tuple[int, int]]]) -> list[list[tuple[int, int]]]:
    """Every window as signed instants, start then end, each window checked start <= end."""
    instants = []
    for i, location in enumerate(windows):
        row = []
        for j, (start, end) in enumerate(location):
            first = _instant(start, f"time_windows[{i}][{j}][0]")
            last = _instant(end, f"time_windows[{i}][{j}][1]")
            if first > last:
                raise ValueError(
                    f"time_windows[{i}][{j}] is ({start}, {end}): its start is after its end"
                )
            row.append((first, last))
        instants.append(row)
    return instants


def _hours(hours: tuple[int, int], negative: list[str]) -> int | None:
    """The open seconds of a day under operating hours, None around the clock."""
    start, end = hours
    if end == start or (end - start) % _U64 == _DAY:
        return None  # around the clock: the pair is not read further
    if start <= 24 and end <= 24:
        _warn(
            f"operation_times is ({start}, {end}): these look like hours; expected seconds after "
            f"midnight, e.g. ({start} * 3600, {end} * 3600)"
        )
    elif start < end <= 24 * 60:
        _warn(
            f"operation_times is ({start}, {end}): these look like minutes; expected seconds "
            f"after midnight, e.g. ({start} * 60, {end} * 60)"
        )
    opens = _seconds(start, "operation_times[0]", negative) % _DAY
    closes = _seconds(end, "operation_times[1]", negative) % _DAY
    if opens >= closes:
        raise ValueError(
            f"operation_times is ({start}, {end}), read modulo one day "
            f"{_clock(opens)}-{_clock(closes)}: expected opening before closing on the same "
            "day (hours cannot span midnight; write a closing at midnight as 86399)"
        )
    if not (0 <= _signed(start) < _DAY and 0 <= _signed(end) < _DAY):
        _warn(
            f"operation_times is ({start}, {end}): read modulo one day that is "
            f"{_clock(opens)}-{_clock(closes)}"
        )
    return closes - opens


def _needed(i: int, n: int, identity: bool) -> int:
    """Entries row i of a matrix needs. Every route leaves location i for every other location
    at some point of the search, but for its own entry (the diagonal) only when it is the only
    location, so the last row needs n - 1 entries. The route 0 ... n - 1 alone reads entry
    i + 1 of row i, and entry 0 of the last row."""
    if identity:
        return i + 2 if i < n - 1 else 1
    return n - 1 if i == n - 1 and n > 1 else n


def _check_rows(rows: list[list[int]], n: int, name: str, identity: bool) -> None:
    if len(rows) < n:
        raise ValueError(
            f"{name} has {_count(len(rows), 'row')}: expected at least {n}, one per location"
        )
    for i, row in enumerate(rows[:n]):
        if len(row) < _needed(i, n, identity):
            expected = (
                f"the route 0 ... {n - 1} that a passed time limit leaves reads entry "
                f"{_needed(i, n, identity) - 1}"
                if identity
                else f"expected at least {n}, one per location"
            )
            raise ValueError(f"{name}[{i}] has {_count(len(row), 'entry')}: {expected}")


def _check_sizes(
    n: int,
    travel: list[list[int]],
    jobs: list[int],
    windows: list[list[tuple[int, int]]],
    identity: bool,
) -> None:
    _check_rows(travel, n, "duration_matrix", identity)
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
    # A route's schedule starts at the first window of its first location, and the search puts
    # every location first at some point; the route 0 ... n - 1 starts at location 0.
    for i, location in enumerate(windows[: 1 if identity else n]):
        if not location:
            raise ValueError(
                f"time_windows[{i}] is empty: the route could start there; give it one "
                "wide window, e.g. the whole planning horizon"
            )


def _leg_bounds(rows: list[list[int]], n: int) -> list[tuple[int, int]]:
    """The shortest and the longest leg out of each location to the others (its own entry
    for a single location)."""
    if n == 1:
        return [(rows[0][0], rows[0][0])]
    bounds = []
    for i, row in enumerate(rows[:n]):
        legs = row[:i] + row[i + 1 : n]
        bounds.append((min(legs), max(legs)))
    return bounds


def _check_distance_sums(distances: list[list[int]], n: int, timed: bool, identity: bool) -> None:
    """A tour's distance must fit in 64 bits: solve() fails when the best tour's does not.

    Every tour leaves each location once and enters each once, so the sums of the smallest
    leg out of (or into) every location bound all tours from below, and the sum of the
    largest legs out bounds them from above. Two or three locations have at most two tours,
    summed exactly.
    """
    if identity:
        tour = sum(distances[i][(i + 1) % n] for i in range(n))
        if tour >= _U64:
            raise ValueError(
                f"distance_matrix: the route 0 ... {n - 1} that a passed time limit leaves sums "
                f"to {tour}, past 2**64 - 1, which solve() fails on"
            )
        return
    bounds = _leg_bounds(distances, n)
    top = sum(longest for _, longest in bounds)
    if top < _U64:
        return
    if n <= 3:
        d = distances
        tours = (
            [d[0][1] + d[1][0]]
            if n == 2
            else [
                d[0][1] + d[1][2] + d[2][0],
                d[0][2] + d[2][1] + d[1][0],
            ]
        )
        bottom = min(tours)
        # The descent tries both directions of three; only the time figures may prefer the
        # one that overflows.
        certain = n == 2 or not timed or bottom >= _U64
    else:
        into = [[distances[i][j] for i in range(n) if i != j] for j in range(n)]
        bottom = max(sum(shortest for shortest, _ in bounds), sum(min(column) for column in into))
        certain = bottom >= _U64
    if bottom >= _U64:
        raise ValueError(
            f"distance_matrix: every tour sums to at least {bottom}, past 2**64 - 1, which "
            "solve() fails on; use smaller values (for a missing road, a value a few times "
            "the largest real leg)"
        )
    if not certain:
        _warn(
            f"distance_matrix: tours through the largest legs sum to as much as {top}, past "
            "2**64 - 1; solve() may fail (it does when the best tour it finds sums past it); "
            "for a missing road use a value a few times the largest real leg"
        )


def _spent(seconds: int, open_seconds: int | None) -> int:
    """At most how long an action of `seconds` takes from its start under operating hours that
    are open `open_seconds` a day (None: around the clock)."""
    if seconds <= 0:
        return 0
    if open_seconds is None:
        return seconds
    return (seconds // open_seconds + 2) * _DAY


def _check_schedule_range(
    n: int,
    travel: list[list[int]],
    jobs: list[int],
    windows: list[list[tuple[int, int]]],
    open_seconds: int | None,
    identity: bool,
) -> None:
    """Every instant of a schedule must stay within the module's years.

    A schedule starts at its first location's first window and then only moves on: it ends at
    least all the work and one leg out of every location after the earliest such start, which
    decides when even the shortest schedule leaves the range. Waits for windows end by the
    latest window point p, or by 2p - start where an action that fits no window counts its
    wait twice; from there every action takes at most its own length (twice for a work that
    skips to a later window), or whole days under operating hours.
    """
    first = windows[0][0][0] if identity else min(windows[i][0][0] for i in range(n))
    points = [point for location in windows[:n] for window in location for point in window]
    bounds = (
        [(travel[i][(i + 1) % n],) * 2 for i in range(n)] if identity else _leg_bounds(travel, n)
    )
    least = (
        first
        + sum(max(0, job) for job in jobs[:n])
        + sum(max(0, shortest) for shortest, _ in bounds)
    )
    if least > INSTANT_MAX:
        raise ValueError(
            f"job_durations and duration_matrix: every schedule ends at least {least - first} s "
            f"after the earliest first window ({first}), past the module's last instant "
            f"{INSTANT_MAX} (the year 262142), which solve() fails on"
        )
    latest = 2 * max(points) - first
    most = (
        latest
        + sum(max(0, job) + _spent(job, open_seconds) for job in jobs[:n])
        + sum(_spent(longest, open_seconds) for _, longest in bounds)
    )
    if most > INSTANT_MAX or n * (most - min(points)) > MAX_SECONDS:
        _warn(
            f"time_windows, job_durations and duration_matrix: a schedule may run to {most} s "
            "after 1970, past the module's last instant (the year 262142) or its sums of "
            "seconds; solve() may fail, depending on the routes it tries"
        )


def _check_windows(windows: list[list[tuple[int, int]]]) -> None:
    """Warns once for each kind of likely mistake, naming the first window that shows it."""
    early: str | None = None
    late: str | None = None
    for i, location in enumerate(windows):
        for j, (start, end) in enumerate(location):
            if early is None and 0 <= end < _END_OF_1970:
                early = f"time_windows[{i}][{j}] is ({start}, {end}), in 1970"
            if late is None and end > _END_OF_9999:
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


def _check_minutes(n: int, travel: list[list[int]], jobs: list[int]) -> None:
    """Warns when every job and every leg is a few minutes long at most: minutes, most likely."""
    if n < 2:
        return
    longest_job = max(jobs[:n])
    longest_leg = max(longest for _, longest in _leg_bounds(travel, n))
    if 0 < longest_job <= _MINUTES_LIKE and 0 < longest_leg <= _MINUTES_LIKE:
        _warn(
            f"job_durations and duration_matrix are all short: the longest job is {longest_job} s "
            f"and the longest leg {longest_leg} s; if these are minutes, multiply them by 60 "
            "(solve() reads seconds)"
        )
