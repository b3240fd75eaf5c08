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
    """Solving the Traveling Salesman Problem with Time Windows."""

@final
class PyOutput:
    @property
    def distance(self) -> int: ...
    @property
    def route(self) -> list[int]: ...
    @property
    def lateness(self) -> int | None: ...
    @property
    def duration(self) -> int | None: ...
    @property
    def working_time(self) -> int | None: ...
    @property
    def waiting_time(self) -> int | None: ...
    @property
    def traveling_time(self) -> int | None: ...
    @property
    def start_time(self) -> int | None: ...
    @property
    def end_time(self) -> int | None: ...
    @property
    def iterations(self) -> int: ...
    @property
    def time_taken_microseconds(self) -> int: ...
    @property
    def schedule(self) -> list[_PyEvent_Work | _PyEvent_Wait | _PyEvent_Travel] | None: ...

# The event and payload classes exist at runtime but are not module attributes (Python reaches
# them through the objects that PyOutput.schedule returns), so their names here are private.

@final
class _PyWork:
    @property
    def location(self) -> int: ...
    @property
    def window(self) -> tuple[int, int]: ...

@final
class _PyWait:
    @property
    def window(self) -> tuple[int, int]: ...

@final
class _PyTravel:
    @property
    def window(self) -> tuple[int, int]: ...

class _PyEvent:
    Work: ClassVar[type[_PyEvent_Work]]
    Wait: ClassVar[type[_PyEvent_Wait]]
    Travel: ClassVar[type[_PyEvent_Travel]]

@final
class _PyEvent_Work(_PyEvent):
    __match_args__: Final = ("_0",)
    def __new__(cls, _0: _PyWork) -> _PyEvent_Work: ...
    @property
    def _0(self) -> _PyWork: ...
    def __len__(self) -> int: ...
    def __getitem__(self, idx: SupportsIndex) -> _PyWork: ...
    # Iteration goes through item access: one payload, so `(p,) = ev` and `for p in ev` work.
    def __iter__(self) -> Iterator[_PyWork]: ...

@final
class _PyEvent_Wait(_PyEvent):
    __match_args__: Final = ("_0",)
    def __new__(cls, _0: _PyWait) -> _PyEvent_Wait: ...
    @property
    def _0(self) -> _PyWait: ...
    def __len__(self) -> int: ...
    def __getitem__(self, idx: SupportsIndex) -> _PyWait: ...
    # Iteration goes through item access: one payload, so `(p,) = ev` and `for p in ev` work.
    def __iter__(self) -> Iterator[_PyWait]: ...

@final
class _PyEvent_Travel(_PyEvent):
    __match_args__: Final = ("_0",)
    def __new__(cls, _0: _PyTravel) -> _PyEvent_Travel: ...
    @property
    def _0(self) -> _PyTravel: ...
    def __len__(self) -> int: ...
    def __getitem__(self, idx: SupportsIndex) -> _PyTravel: ...
    # Iteration goes through item access: one payload, so `(p,) = ev` and `for p in ev` work.
    def __iter__(self) -> Iterator[_PyTravel]: ...
