"""The module's internal error, whose class is not a module attribute, and an ordinary exception
that stands in for it wherever a BaseException does harm.

The internal error derives from BaseException, so `except Exception` lets it through: a
multiprocessing.Pool worker dies of it and its map() never returns, and a result handed to a
concurrent.futures or Dask future cannot carry it across processes, since its class does not
pickle. SolveError is an Exception with the same message, and pickles.
"""

from __future__ import annotations

import contextlib
from collections.abc import Iterator

import ambling_heron


def internal_error_type() -> type[BaseException]:
    """The class of the module's internal error, taken from a call that must fail at once."""
    try:
        ambling_heron.solve([])
    except BaseException as error:  # noqa: B036 - the class derives from BaseException
        return type(error)
    raise AssertionError("solve([]) must fail")


InternalError = internal_error_type()


class SolveError(Exception):
    """The module's internal error as an ordinary exception: `str(error)` is its message.

    Raised by ambling_heron_tools.solve() and inside `solve_errors`; it pickles, so it crosses
    process boundaries like any other exception.
    """

    def __init__(self, message: str) -> None:
        super().__init__(message)
        self.message = message


@contextlib.contextmanager
def solve_errors() -> Iterator[None]:
    """Turns the module's internal error into SolveError, as a context manager or a decorator:

        with solve_errors():
            ambling_heron.solve(matrix)

        @solve_errors()
        def task(matrix):
            return ambling_heron.solve(matrix).distance

    Everything else passes through unchanged.
    """
    try:
        yield
    except InternalError as error:
        raise SolveError(str(error)) from None
