"""What users do around ambling_heron.solve(): check the inputs, read instance files, turn a
result into plain values, read it in local time, solve in worker processes, and draw the
result.

The readers need vrplib (the "readers" extra), the plot needs matplotlib (the "plot" extra);
everything else needs only the module.
"""

# The package's version, the same as the distribution's metadata (pyproject.toml, meson.build).
__version__ = "0.1.0"

from ._errors import InternalError, SolveError, internal_error_type, solve_errors
from .inputs import InputWarning, SolveInputs, check_inputs
from .local_time import LocalClock, LocalEvent, LocalStop
from .pool import BestOf, Failure, best_of, solve, solve_plain
from .results import (
    AnyResult,
    Event,
    Result,
    ResultDict,
    Stop,
    as_result,
    events,
    rank,
    result_dict,
    stops,
    summary,
)
from .search import descend, search

__all__ = [
    "AnyResult",
    "Result",
    "as_result",
    "descend",
    "search",
    "BestOf",
    "Event",
    "Failure",
    "InputWarning",
    "InternalError",
    "LocalClock",
    "LocalEvent",
    "LocalStop",
    "ResultDict",
    "SolveError",
    "SolveInputs",
    "Stop",
    "best_of",
    "check_inputs",
    "events",
    "internal_error_type",
    "rank",
    "result_dict",
    "solve",
    "solve_errors",
    "solve_plain",
    "stops",
    "summary",
]
