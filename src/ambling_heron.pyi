"""Solves the Traveling Salesman Problem with Time Windows by local search."""

from collections.abc import Iterator
from typing import Any, ClassVar, Final, Protocol, SupportsIndex, TypeVar, final

import numpy as np
import numpy.typing as npt

__all__ = ["solve", "PyOutput"]

_T_co = TypeVar("_T_co", covariant=True)

# What the conversion takes where it reads a sequence: an object with item access that it
# iterates, except str. `__reversed__`, which sequences have and numpy arrays do not, keeps
# arrays out of it (their items type as Any, so a float array would pass): arrays are accepted
# below only with an integer dtype. Numbers are ints or objects with __index__, pairs are tuples.
class _Items(Protocol[_T_co]):
    def __getitem__(self, index: int, /) -> _T_co: ...
    def __iter__(self) -> Iterator[_T_co]: ...
    def __reversed__(self) -> Iterator[_T_co]: ...

_IntArray = npt.NDArray[np.integer[Any]]
_Vector = _Items[SupportsIndex] | _IntArray
_Matrix = _Items[_Vector] | _IntArray
_Pair = tuple[SupportsIndex, SupportsIndex]

def solve(
    distance_matrix: _Matrix,
    duration_matrix: _Matrix | None = None,
    job_durations: _Vector | None = None,
    time_windows: _Items[_Items[_Pair]] | None = None,
    operation_times: _Pair | None = None,
    time_limit: SupportsIndex | None = None,
) -> PyOutput:
    """Solving the Traveling Salesman Problem with Time Windows.

    Finds a closed tour through every location by local search. Without a time limit it is one
    descent from the route 0, 1, ..., n - 1, the same on every run; with one, descents from
    random routes until the limit has passed, the best kept. Routes compare by lateness, then
    traveling time, duration, waiting time, and distance last; without time inputs by distance
    alone. A schedule is simulated only when `duration_matrix`, `job_durations` and
    `time_windows` are all given. The call holds the interpreter lock until it returns.

    Every number is a non-negative integer below 2**64 (an int, or an object with
    `__index__`); every sequence may be a list, a tuple, a range, an integer numpy array or
    another sequence, but not a str; pairs must be tuples.

    Args:
        distance_matrix: n rows; entry `[a][b]` is the distance from location a to b, in your
            unit. n is the number of rows; longer rows are allowed (the extra entries are never
            read).
        duration_matrix: entry `[a][b]` is the travel time from a to b, in seconds.
        job_durations: one per location: the time its work takes, in seconds.
        time_windows: one list per location of (start, end) tuples: when work may happen
            there, Unix timestamps (seconds, UTC), both ends inclusive, in time order.
        operation_times: (daily_start, daily_end), seconds after midnight UTC, e.g.
            (8 * 3600, 17 * 3600); work and travel stop at daily_end and go on at daily_start
            the next day. (0, 86400), or two equal values, mean around the clock.
        time_limit: whole seconds of search (monotonic clock), checked before each descent
            and each sweep of the moves; without it, one descent.

    Returns:
        The best route found, with its figures and its schedule.

    Raises:
        TypeError: an argument that cannot be converted; the message names it
            ("argument 'time_limit': ...").
        ValueError: a pair that is a tuple of another length.
        OverflowError: a negative number, or one of 2**64 or more.
        BaseException: the module's internal error (`ambling_heron_tools.InternalError`), for
            everything that fails after conversion: a window whose start is after its end,
            hours that span midnight, a row or list too short for a location, a value out of
            range, a tour whose distance passes 2**64 - 1. Not an Exception subclass.
        KeyboardInterrupt: Ctrl-C, within milliseconds (any exception a signal handler
            raises ends the call the same way).
    """

@final
class PyOutput:
    """What `solve` returns: the best route found, its figures and its schedule.

    Read-only; every read builds new Python objects. Durations are whole seconds (truncated),
    instants Unix seconds (UTC, truncated); every figure is a non-negative int. Without time
    inputs the time figures and the schedule are None. No constructor: only `solve` makes one.
    """

    @property
    def distance(self) -> int:
        """The length of the closed tour, the last leg back to its first location included, in the
        distance matrix's unit."""
    @property
    def route(self) -> list[int]:
        """The locations in visiting order, a permutation of 0 ... n - 1; the tour returns from the
        last to the first. A new list on every read."""
    @property
    def lateness(self) -> int | None:
        """Seconds by which works ended past the end of their location's last window, summed over
        the stops; None without time inputs."""
    @property
    def duration(self) -> int | None:
        """Seconds from the schedule's start to its end: working_time + waiting_time +
        traveling_time; None without time inputs."""
    @property
    def working_time(self) -> int | None:
        """Seconds of work at the stops; None without time inputs."""
    @property
    def waiting_time(self) -> int | None:
        """Seconds of waiting, for windows, for opening time and through the nights; None without
        time inputs."""
    @property
    def traveling_time(self) -> int | None:
        """Seconds of travel, the last leg back included; None without time inputs."""
    @property
    def start_time(self) -> int | None:
        """When the schedule starts, Unix seconds: the start of the first window of the route's
        first location; None without time inputs."""
    @property
    def end_time(self) -> int | None:
        """When the schedule ends, Unix seconds: the arrival back at the first location; None
        without time inputs."""
    @property
    def iterations(self) -> int:
        """Descents started: 1 without a time limit; 0 when the limit had passed before the first."""
    @property
    def time_taken_microseconds(self) -> int:
        """How long the search took, in whole microseconds."""
    @property
    def schedule(self) -> list[_PyEvent_Work | _PyEvent_Wait | _PyEvent_Travel] | None:
        """The best route's schedule: one event per piece of work, wait and travel, in time order,
        each starting where the previous one ended (a work cut by the night is two pieces). None
        without time inputs. A new list on every read."""

# The event and payload classes exist at runtime but are not module attributes (Python reaches
# them through the objects that PyOutput.schedule returns), so their names here are private.

@final
class _PyWork:
    """The payload of a work event: where it happens and when (runtime name `PyWork`)."""

    @property
    def location(self) -> int:
        """The location the work is done at, an index of the distance matrix's rows."""
    @property
    def window(self) -> tuple[int, int]:
        """(start, end) of this piece, Unix seconds; a new tuple on every read."""

@final
class _PyWait:
    """The payload of a wait event: for a window, for opening time, or through a night
    (runtime name `PyWait`)."""

    @property
    def window(self) -> tuple[int, int]:
        """(start, end) of this piece, Unix seconds; a new tuple on every read."""

@final
class _PyTravel:
    """The payload of a travel event: one leg, or its part within one day's hours (runtime
    name `PyTravel`)."""

    @property
    def window(self) -> tuple[int, int]:
        """(start, end) of this piece, Unix seconds; a new tuple on every read."""

class _PyEvent:
    """The base of the three event classes (runtime name `PyEvent`), reached as
    `type(result.schedule[0]).__mro__[1]`; not constructible. Its class attributes `Work`,
    `Wait` and `Travel` are the three classes, so `case PyEvent.Work(w):` matches a work
    event and binds its payload.
    """

    Work: ClassVar[type[_PyEvent_Work]]
    Wait: ClassVar[type[_PyEvent_Wait]]
    Travel: ClassVar[type[_PyEvent_Travel]]

@final
class _PyEvent_Work(_PyEvent):
    """A work event (runtime name `PyEvent_Work`): a one-element tuple of its payload, so
    `ev[0]`, `ev._0` and `(payload,) = ev` all give it. `PyEvent.Work(payload)` makes one.
    Compared by identity.
    """

    __match_args__: Final = ("_0",)
    def __new__(cls, _0: _PyWork) -> _PyEvent_Work: ...
    @property
    def _0(self) -> _PyWork:
        """The payload, a new object on every read."""
    def __len__(self) -> int: ...
    def __getitem__(self, idx: SupportsIndex) -> _PyWork: ...
    # Iteration goes through item access: one payload, so `(p,) = ev` and `for p in ev` work.
    def __iter__(self) -> Iterator[_PyWork]: ...

@final
class _PyEvent_Wait(_PyEvent):
    """A wait event (runtime name `PyEvent_Wait`): a one-element tuple of its payload, so
    `ev[0]`, `ev._0` and `(payload,) = ev` all give it. `PyEvent.Wait(payload)` makes one.
    Compared by identity.
    """

    __match_args__: Final = ("_0",)
    def __new__(cls, _0: _PyWait) -> _PyEvent_Wait: ...
    @property
    def _0(self) -> _PyWait:
        """The payload, a new object on every read."""
    def __len__(self) -> int: ...
    def __getitem__(self, idx: SupportsIndex) -> _PyWait: ...
    # Iteration goes through item access: one payload, so `(p,) = ev` and `for p in ev` work.
    def __iter__(self) -> Iterator[_PyWait]: ...

@final
class _PyEvent_Travel(_PyEvent):
    """A travel event (runtime name `PyEvent_Travel`): a one-element tuple of its payload, so
    `ev[0]`, `ev._0` and `(payload,) = ev` all give it. `PyEvent.Travel(payload)` makes one.
    Compared by identity.
    """

    __match_args__: Final = ("_0",)
    def __new__(cls, _0: _PyTravel) -> _PyEvent_Travel: ...
    @property
    def _0(self) -> _PyTravel:
        """The payload, a new object on every read."""
    def __len__(self) -> int: ...
    def __getitem__(self, idx: SupportsIndex) -> _PyTravel: ...
    # Iteration goes through item access: one payload, so `(p,) = ev` and `for p in ev` work.
    def __iter__(self) -> Iterator[_PyTravel]: ...
