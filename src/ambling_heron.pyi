"""Solves the Traveling Salesman Problem with Time Windows by local search."""

from collections.abc import Iterator
from typing import ClassVar, Final, Protocol, SupportsIndex, TypeVar, final

__all__ = ["solve", "PyOutput"]

_T_co = TypeVar("_T_co", covariant=True)

# What the conversion takes where it reads a sequence: an object with item access that it
# iterates (lists, tuples, ranges, numpy arrays of any integer width and layout, ...), except
# str. Numbers are ints or objects with __index__, pairs are tuples.
class _Items(Protocol[_T_co]):
    def __getitem__(self, index: int, /) -> _T_co: ...
    def __iter__(self) -> Iterator[_T_co]: ...

_Pair = tuple[SupportsIndex, SupportsIndex]

def solve(
    distance_matrix: _Items[_Items[SupportsIndex]],
    duration_matrix: _Items[_Items[SupportsIndex]] | None = None,
    job_durations: _Items[SupportsIndex] | None = None,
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
    def schedule(self) -> list[PyEvent_Work | PyEvent_Wait | PyEvent_Travel] | None: ...

@final
class PyWork:
    @property
    def location(self) -> int: ...
    @property
    def window(self) -> tuple[int, int]: ...

@final
class PyWait:
    @property
    def window(self) -> tuple[int, int]: ...

@final
class PyTravel:
    @property
    def window(self) -> tuple[int, int]: ...

class PyEvent:
    Work: ClassVar[type[PyEvent_Work]]
    Wait: ClassVar[type[PyEvent_Wait]]
    Travel: ClassVar[type[PyEvent_Travel]]

@final
class PyEvent_Work(PyEvent):
    __match_args__: Final = ("_0",)
    def __new__(cls, _0: PyWork) -> PyEvent_Work: ...
    @property
    def _0(self) -> PyWork: ...
    def __len__(self) -> int: ...
    def __getitem__(self, idx: int) -> PyWork: ...

@final
class PyEvent_Wait(PyEvent):
    __match_args__: Final = ("_0",)
    def __new__(cls, _0: PyWait) -> PyEvent_Wait: ...
    @property
    def _0(self) -> PyWait: ...
    def __len__(self) -> int: ...
    def __getitem__(self, idx: int) -> PyWait: ...

@final
class PyEvent_Travel(PyEvent):
    __match_args__: Final = ("_0",)
    def __new__(cls, _0: PyTravel) -> PyEvent_Travel: ...
    @property
    def _0(self) -> PyTravel: ...
    def __len__(self) -> int: ...
    def __getitem__(self, idx: int) -> PyTravel: ...
