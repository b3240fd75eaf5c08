"""Solves in worker processes and on clusters: results and failures come back as plain values.

A module result (PyOutput) does not pickle, and the module's internal error derives from
BaseException and does not pickle either: a multiprocessing.Pool worker dies of it and the
pool's map() never returns, and a concurrent.futures or Dask future loses its message. solve()
here is the module's solve() with a Result (which pickles) and a SolveError (an Exception that
pickles); best_of() runs k searches of one instance and keeps every outcome on its own.
"""

from __future__ import annotations

import multiprocessing
import multiprocessing.connection
import os
import secrets
import signal
from collections.abc import Callable, Mapping, Sequence
from concurrent.futures import Executor, Future
from concurrent.futures import TimeoutError as FuturesTimeout
from concurrent.futures.process import BrokenProcessPool
from dataclasses import dataclass, field
from typing import Any

import ambling_heron

from ._errors import InternalError, solve_errors
from .results import Result, as_result, rank
from .search import search


def solve(
    distance_matrix: Any,
    duration_matrix: Any = None,
    job_durations: Any = None,
    time_windows: Any = None,
    operation_times: Any = None,
    time_limit: Any = None,
) -> Result:
    """ambling_heron.solve(), for worker processes: the same arguments and errors, except that
    the internal error is raised as SolveError (an ordinary Exception with the same message)
    and the result is a Result, which pickles."""
    with solve_errors():
        output = ambling_heron.solve(
            distance_matrix,
            duration_matrix,
            job_durations,
            time_windows,
            operation_times,
            time_limit,
        )
    return as_result(output)


@dataclass(frozen=True)
class Failure:
    """A solve that did not return: the exception's class name and its message, or, for a
    worker process that died, "WorkerDied" and the signal that ended it (as "SIGKILL")."""

    kind: str
    message: str
    signal: str | None = None

    def __str__(self) -> str:
        return f"{self.kind}: {self.message}"


def _failure(error: BaseException) -> Failure:
    kind = "InternalError" if isinstance(error, InternalError) else type(error).__name__
    return Failure(kind, str(error))


def solve_plain(inputs: Mapping[str, Any], time_limit: int | None = None) -> Result | Failure:
    """One solve of solve()'s keyword arguments, as a value that crosses process boundaries.

    Every failure of the solve, the internal error and anything the inputs raise (an
    `__index__` that raises, a sequence whose iteration fails) included, comes back as a Failure.
    """
    try:
        return as_result(ambling_heron.solve(**inputs, time_limit=time_limit))
    except (InternalError, Exception) as error:
        return _failure(error)


def _search_outcome(
    inputs: Mapping[str, Any],
    time_limit: float | None,
    iterations: int | None,
    seed: int | None,
) -> Result | Failure:
    """One search, with every failure as a value: what a worker of best_of() runs."""
    try:
        return search(**inputs, time_limit=time_limit, iterations=iterations, seed=seed)
    except (InternalError, Exception) as error:
        return _failure(error)


@dataclass(frozen=True)
class BestOf:
    """What k searches of one instance gave: the best by the module's order, every result and
    every failure, each list in the order the searches were started."""

    best: Result | None  # None when every search failed
    results: list[Result] = field(default_factory=list)
    failures: list[Failure] = field(default_factory=list)

    @property
    def descents(self) -> int:
        """Descents over every search that returned."""
        return sum(result.iterations for result in self.results)


def best_of(
    inputs: Mapping[str, Any],
    k: int,
    time_limit: float | None = None,
    *,
    iterations: int | None = None,
    seed: int | None = None,
    workers: int | None = None,
    executor: Executor | None = None,
) -> BestOf:
    """Runs k searches (ambling_heron_tools.search) of one instance at once and keeps the best.

    `inputs` are solve()'s keyword arguments of the instance; `time_limit` (seconds) and
    `iterations` bound each search as they bound search(). Search j gets the seed `seed + j`,
    so a seed and an iteration budget give the same outcome on every run; without a seed the k
    seeds are drawn from the operating system's randomness. The best is kept by the module's
    order (lateness, traveling time, duration, waiting time, distance; ties keep the earliest
    search).

    Without an executor the searches run in worker processes, at most `workers` at once
    (default: the machine's core count, os.cpu_count()), one process per search, so that a
    worker that dies (killed, or crashed) costs only its own search: it becomes a Failure that
    names the signal. `executor` takes any concurrent.futures.Executor instead (a
    ProcessPoolExecutor, a ThreadPoolExecutor, or Dask's `Client.get_executor()` to spread the
    searches over a cluster); each future's outcome is kept on its own, and an exception of one
    (a broken pool, a cancelled task) becomes that search's Failure. Ctrl-C ends every worker
    process still running and raises KeyboardInterrupt.
    """
    if isinstance(k, bool) or not isinstance(k, int) or k < 1:
        raise ValueError(f"k is {k!r}: expected at least one search")
    if workers is not None and (isinstance(workers, bool) or not isinstance(workers, int)):
        raise ValueError(f"workers is {workers!r}: expected a whole number of processes")
    if workers is not None and workers < 1:
        raise ValueError(f"workers is {workers}: expected at least one process")
    # Distinct seeds also keep the k tasks distinct where an executor merges identical calls
    # (Dask's submit() is pure by default).
    seeds = [secrets.randbits(63) if seed is None else seed + j for j in range(k)]
    tasks = [(dict(inputs), time_limit, iterations, seeds[j]) for j in range(k)]
    if executor is not None:
        outcomes = _run_in_executor(executor, _search_outcome, tasks)
    else:
        cap = workers if workers is not None else os.cpu_count() or 1
        outcomes = _run_in_processes(_search_outcome, tasks, min(cap, k))
    return best_of_outcomes(outcomes)


def best_of_outcomes(outcomes: Sequence[Result | Failure]) -> BestOf:
    """The best of solve_plain() or search outcomes, failures kept in their order."""
    results = [outcome for outcome in outcomes if isinstance(outcome, Result)]
    failures = [outcome for outcome in outcomes if isinstance(outcome, Failure)]
    best = min(results, key=rank) if results else None
    return BestOf(best, results, failures)


Task = tuple[Any, ...]
Outcome = Result | Failure


def _run_in_executor(
    executor: Executor, function: Callable[..., Outcome], tasks: list[Task]
) -> list[Outcome]:
    """Each task submitted on its own; an exception of a submission or of a future becomes the
    Failure of that task only."""
    futures: list[Future[Outcome] | Failure] = []
    for task in tasks:
        try:
            futures.append(executor.submit(function, *task))
        except Exception as error:
            futures.append(_failure(error))
    outcomes: list[Outcome] = []
    for future in futures:
        if isinstance(future, Failure):
            outcomes.append(future)
            continue
        try:
            outcomes.append(_result_of(future, executor))
        except (InternalError, Exception) as error:
            outcomes.append(_failure(error))
    return outcomes


# How often a wait on a future looks whether its process pool broke, and how long a broken
# pool's manager thread is given to fail the futures it still holds.
_BROKEN_POLL_SECONDS = 0.25
_BROKEN_GRACE_SECONDS = 2.0


def _result_of(future: Future[Outcome], executor: Executor) -> Outcome:
    """future.result(), except that a future that a broken process pool left pending raises
    BrokenProcessPool instead of waiting forever.

    Up to Python 3.11 a ProcessPoolExecutor marks itself broken and fails its pending futures
    without the lock that submit() holds, so a submission racing with a worker's death can add a
    future after the failing: it stays pending, and the pool's threads are gone. A broken pool
    runs nothing more, so such a future can only fail.
    """
    while True:
        try:
            return future.result(timeout=_BROKEN_POLL_SECONDS)
        except FuturesTimeout:
            broken = getattr(executor, "_broken", False)
            if broken:
                break
    try:
        return future.result(timeout=_BROKEN_GRACE_SECONDS)
    except FuturesTimeout:
        raise BrokenProcessPool(broken) from None


def _child(send: multiprocessing.connection.Connection, function: Any, task: Task) -> None:
    """Runs in a worker process: one task, its outcome sent back as a value."""
    try:
        outcome = function(*task)
    except (InternalError, Exception) as error:
        outcome = _failure(error)
    send.send(outcome)
    send.close()


def _death(exitcode: int | None) -> Failure:
    if exitcode is not None and exitcode < 0:
        try:
            name = signal.Signals(-exitcode).name
        except ValueError:
            name = f"signal {-exitcode}"
        return Failure("WorkerDied", f"the worker process was ended by {name}", name)
    return Failure("WorkerDied", f"the worker process exited with code {exitcode} without a result")


def _run_in_processes(
    function: Callable[..., Outcome], tasks: list[Task], workers: int
) -> list[Outcome]:
    """Each task in a process of its own, at most `workers` at once.

    A process that ends without sending its outcome (a signal, a crash, os._exit) becomes a
    Failure of its task alone; the other tasks go on. Ctrl-C in the parent ends every process
    still running.
    """
    context = multiprocessing.get_context()
    outcomes: dict[int, Outcome] = {}
    running: dict[int, tuple[Any, multiprocessing.connection.Connection]] = {}
    waiting = list(range(len(tasks)))
    try:
        while waiting or running:
            while waiting and len(running) < workers:
                j = waiting.pop(0)
                receive, send = context.Pipe(duplex=False)
                process = context.Process(
                    target=_child, args=(send, function, tasks[j]), daemon=True
                )
                try:
                    process.start()
                except Exception as error:  # inputs that do not pickle under spawn
                    outcomes[j] = _failure(error)
                    receive.close()
                    continue
                finally:
                    send.close()
                running[j] = (process, receive)
            if not running:  # every task left failed to start
                break
            ready = multiprocessing.connection.wait(
                [receive for _, receive in running.values()]
                + [process.sentinel for process, _ in running.values()]
            )
            for j, (process, receive) in list(running.items()):
                if receive in ready or process.sentinel in ready:
                    # Readable without an outcome means end of file: the process has died.
                    outcome: Outcome | None = None
                    try:
                        if receive.poll():
                            outcome = receive.recv()
                    except (EOFError, OSError):
                        outcome = None
                    except Exception as error:  # an outcome that does not unpickle
                        outcome = _failure(error)
                    process.join()
                    outcomes[j] = outcome if outcome is not None else _death(process.exitcode)
                    receive.close()
                    del running[j]
    finally:
        for process, _ in running.values():
            process.terminate()
        for process, receive in running.values():
            process.join()
            receive.close()
    return [outcomes[j] for j in range(len(tasks))]
