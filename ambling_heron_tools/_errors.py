"""The module's internal error, whose class is not a module attribute."""

from __future__ import annotations

import ambling_heron


def internal_error_type() -> type[BaseException]:
    """The class of the module's internal error, taken from a call that must fail at once."""
    try:
        ambling_heron.solve([])
    except BaseException as error:  # noqa: B036 - the class derives from BaseException
        return type(error)
    raise AssertionError("solve([]) must fail")


InternalError = internal_error_type()
