"""Solves in worker processes: results and failures come back as plain values.

A result object does not pickle, and neither does the module's internal error, whose class is
not a module attribute: a pool would report a PicklingError and lose the message. The worker
function here turns both into plain values before they leave the process.
"""

from __future__ import annotations

from collections.abc import Mapping
from concurrent.futures import ProcessPoolExecutor
from dataclasses import dataclass, field
from typing import Any

import ambling_heron

from ._errors import InternalError
from .results import ResultDict, rank, result_dict


@dataclass(frozen=True)
class Failure:
    """A solve that raised: the exception's class name and its message."""

    kind: str
    message: str


def solve_plain(inputs: Mapping[str, Any], time_limit: int | None = None) -> ResultDict | Failure:
    """One solve of solve()'s keyword arguments, as plain values that cross process boundaries.

    The internal error and the errors of argument conversion come back as a Failure.
    """
    try:
        result = ambling_heron.solve(**inputs, time_limit=time_limit)
    except (InternalError, TypeError, ValueError, OverflowError) as error:
        return Failure(type(error).__name__, str(error))
    return result_dict(result)


@dataclass(frozen=True)
class BestOf:
    """What k solves of one instance gave: the best by the module's order, and every failure."""

    best: ResultDict | None  # None when every solve failed
    results: list[ResultDict] = field(
        default_factory=list
    )  # in the order the solves were submitted
    failures: list[str] = field(default_factory=list)  # the failures' messages

    @property
    def descents(self) -> int:
        """Descents started over every solve that succeeded."""
        return sum(result["iterations"] for result in self.results)


def best_of(
    inputs: Mapping[str, Any], k: int, time_limit: int, workers: int | None = None
) -> BestOf:
    """Runs k solves of one instance with one time limit in a pool of worker processes.

    With a limit, each solve restarts from its own random routes, so k solves on k cores give
    k times the restarts in the wall time of one. The best is kept by the module's order (ties
    keep the earliest solve, as the search keeps its first best); failures keep their messages.
    """
    if k < 1:
        raise ValueError(f"k is {k}: expected at least one solve")
    with ProcessPoolExecutor(max_workers=workers or k) as pool:
        outcomes = list(pool.map(solve_plain, [inputs] * k, [time_limit] * k))
    return best_of_outcomes(outcomes)


def best_of_outcomes(outcomes: list[ResultDict | Failure]) -> BestOf:
    """The best of solve_plain() outcomes, failures kept as their messages."""
    results = [outcome for outcome in outcomes if not isinstance(outcome, Failure)]
    failures = [outcome.message for outcome in outcomes if isinstance(outcome, Failure)]
    best = min(results, key=rank) if results else None
    return BestOf(best, results, failures)
