"""One descent from a given route, and an iterated local search above the module's descent.

solve() without a time limit performs exactly one descent, from the identity route 0 ... n - 1,
and no decision of that descent depends on which label a location has. Relabelling the
locations so that a given route becomes the identity (both axes of the matrices, the job
durations and the time windows permuted), solving without a limit and mapping the result back
is therefore one descent from the given route, in the caller's labels, with every figure the
module's own. descend() is that; search() kicks the best route it knows, descends again from
the kicked route, and keeps what is better.
"""

from __future__ import annotations

import math
import random
import signal
import sys
import threading
import time
from collections.abc import Callable, Sequence
from dataclasses import replace
from typing import Any

import ambling_heron

from .results import Event, Result, as_result, rank

try:
    import numpy as np
except ImportError:  # pragma: no cover - numpy comes with the package
    np = None  # type: ignore[assignment]

# A limit that has always passed when the search first looks at it: the call converts the
# inputs and evaluates the identity route, with the module's own errors, and descends nowhere.
_PASSED = 2**64 - 1
# Descents without a new best after which a search with neither a time limit nor an iteration
# budget ends.
_STALL_DEFAULT = 200
# The length of a piece of the route descended on its own. A descent of the whole route costs
# about (n / length)**2 descents of a piece: whole ones are drawn with a chance of
# 8 * (length / n)**2, so that they take most of the time up to about 150 locations (where a
# piece is too large a part of the route to pay) and a few tenths of it at 400.
_PIECE_LENGTH = 40
_WHOLE_FACTOR = 8.0
_WHOLE_CAP = 1.0
# Every 30 descents without a new best the search leaves the best's basin: eight kicks of the
# best at once, descended, become the current route whatever they give.
_ESCAPE_AFTER = 30
_ESCAPE_KICKS = 8
# The share of whole-route kicks that exchange two short segments far apart.
_FAR_SHARE = 0.1
# Descents without a new best after which a best found on a piece is descended as a whole, and
# after which the search goes on from the best rather than from an equal route it drifted to.
_POLISH_AFTER = 20
_BACK_TO_BEST = 50


class _Instance:
    """solve()'s inputs, converted once and relabelled for each descent.

    Square integer matrices become contiguous numpy arrays, which the module reads through their
    buffers and which relabel by indexing; anything else stays as given and relabels row by row.
    """

    def __init__(
        self,
        distance_matrix: Any,
        duration_matrix: Any,
        job_durations: Any,
        time_windows: Any,
        operation_times: Any,
    ) -> None:
        # The module's own conversion and first evaluation, so that bad inputs raise its errors
        # before anything else happens.
        self.start = ambling_heron.solve(
            distance_matrix,
            duration_matrix,
            job_durations,
            time_windows,
            operation_times,
            time_limit=_PASSED,
        )
        self.n = len(self.start.route)
        self.distance = _matrix(distance_matrix, self.n)
        self.duration = None if duration_matrix is None else _matrix(duration_matrix, self.n)
        self.jobs = None if job_durations is None else _vector(job_durations, self.n)
        self.windows = None if time_windows is None else list(time_windows)[: self.n]
        self.hours = operation_times
        self.pieces = _Pieces.of(self)

    def relabelled(self, route: Sequence[int]) -> dict[str, Any]:
        """solve()'s arguments with location route[k] renamed k."""
        return {
            "distance_matrix": _take(self.distance, route),
            "duration_matrix": None if self.duration is None else _take(self.duration, route),
            "job_durations": None if self.jobs is None else _pick(self.jobs, route),
            "time_windows": None if self.windows is None else [self.windows[k] for k in route],
            "operation_times": self.hours,
        }

    def evaluate(self, route: Sequence[int]) -> Result:
        """The route evaluated with its schedule, without a descent (0 iterations)."""
        return _mapped(ambling_heron.solve(**self.relabelled(route), time_limit=_PASSED), route)

    def descend(self, route: Sequence[int]) -> Result:
        """One descent of the module from `route`, in the caller's labels."""
        return _mapped(ambling_heron.solve(**self.relabelled(route)), route)

    def descend_within(self, route: Sequence[int], seconds: int) -> Result:
        """The module's search from `route` under its own limit of whole seconds: a descent
        that the limit cuts short between two sweeps, or, when it ends first, descents from
        random routes until the limit, the best kept."""
        return _mapped(ambling_heron.solve(**self.relabelled(route), time_limit=seconds), route)


class _Pieces:
    """Descents of one piece of a route: the locations of positions s ... e, between the fixed
    p = route[s - 1] before them and q = route[e + 1] after them, as an instance of their own.

    The small instance closes its tour with a free leg from q to p and makes every other leg out
    of q or into p dearer than all of its other legs together, so that its descent keeps p, then
    the piece in some order, then q. With time inputs, p's window is the instant its work starts
    in the whole route's schedule (so the small schedule starts there, as the whole one does),
    the piece's windows open no earlier than that, and q's window ends when its work ends now:
    a small route on time everywhere reaches q no later than the whole route does, and a
    schedule reached no later stays no later. The whole route is always evaluated again by the
    module before it is kept, so the small instance only proposes.

    Only for inputs where that holds simply: no operating hours, one window per location, and
    figures far below the 64-bit range.
    """

    def __init__(self, instance: _Instance, big_distance: int, big_duration: int) -> None:
        self.instance = instance
        self.big_distance = big_distance
        self.big_duration = big_duration

    @staticmethod
    def of(instance: _Instance) -> _Pieces | None:
        if np is None or instance.n < 16 or instance.hours is not None:
            return None
        if isinstance(instance.distance, list) or isinstance(instance.duration, list):
            return None
        timed = instance.duration is not None
        if timed and (
            instance.windows is None or instance.jobs is None or isinstance(instance.jobs, list)
        ):
            return None
        limit = 2**40
        # Sums of Python integers: 64-bit sums of the arrays could wrap.
        big_distance = sum(int(v) for v in instance.distance.max(axis=1)) + 1
        big_duration = 0
        if timed:
            windows = instance.windows
            assert windows is not None and instance.jobs is not None
            assert instance.duration is not None
            if any(len(w) != 1 for w in windows):
                return None
            span = max(w[0][1] for w in windows) - min(w[0][0] for w in windows)
            longest = sum(int(v) for v in instance.duration.max(axis=1))
            big_duration = longest + span + sum(int(v) for v in instance.jobs) + 1
        if big_distance > limit or big_duration > limit:
            return None
        return _Pieces(instance, big_distance, big_duration)

    def proposal(
        self, current: Result, work: dict[int, tuple[int, int]], rng: random.Random, length: int
    ) -> tuple[Result, dict[int, tuple[int, int]] | None] | None:
        """A descent of a kicked piece of `current`'s route of `length` locations: the whole
        route with the piece in the order the descent left it, or None where the piece cannot
        be cut there or came back no better.

        The route comes evaluated by the module, with None, or, where its figures follow from
        the small instance's, with only its lateness, traveling time and distance set and the
        instants of the piece to put in `work`."""
        route = current.route
        n = len(route)
        length = min(length, n - 2)
        s = rng.randrange(1, n - length)
        e = s + length - 1
        p, q = route[s - 1], route[e + 1]
        piece = route[s : e + 1]
        timed = self.instance.duration is not None
        if timed and (p not in work or q not in work):
            return None  # p or q does no work (a job of zero): no instant to fix it at
        kicked = _double_bridge(piece, rng, len(piece)) if len(piece) >= 8 else piece
        order = [p, *kicked, q]
        found = ambling_heron.solve(**self._arguments(order, work))
        # The cycle read from p: p, the piece, then q, or the descent broke a fixed leg.
        k = found.route.index(0)
        cycle = [order[j] for j in found.route[k:] + found.route[:k]]
        if cycle[-1] != q or cycle[1:-1] == piece:
            return None
        # Only a piece better than today's on the small instance is worth evaluating the whole
        # route.
        today = ambling_heron.solve(**self._arguments([p, *piece, q], work), time_limit=_PASSED)
        if rank(found) >= rank(today):
            return None
        proposal = route[:s] + cycle[1:-1] + route[e + 1 :]
        if not timed:
            # On distances alone the small tour's saving is the whole tour's: the legs outside
            # the piece stay, and a result without time inputs has no other figure.
            saving = today.distance - found.distance
            return replace(current, route=proposal, distance=current.distance - saving), None
        time_now, time_found = today.traveling_time or 0, found.traveling_time or 0
        if (
            current.lateness == 0
            and found.route[0] == 0
            and found.lateness == 0
            and time_found < time_now
        ):
            # The piece is on time and reaches q no later, and every step of a schedule without
            # hours is monotone: the whole route stays on time and travels the saving less. Its
            # other figures wait for an evaluation; the small schedule's instants bound the new
            # ones from above, as `work` must.
            assert current.traveling_time is not None
            saving_time = time_now - time_found
            saving = today.distance - found.distance
            faster = replace(
                current,
                route=proposal,
                traveling_time=current.traveling_time - saving_time,
                distance=current.distance - saving,
            )
            named = {order[k]: times for k, times in _work(as_result(found)).items()}
            return faster, named
        return self.instance.evaluate(proposal), None

    def _arguments(self, order: list[int], work: dict[int, tuple[int, int]]) -> dict[str, Any]:
        instance = self.instance
        index = np.asarray(order, dtype=np.intp)
        last = len(order) - 1
        distance = instance.distance[index[:, None], index].astype(np.int64)
        distance[last, :] = self.big_distance
        distance[:, 0] = self.big_distance
        distance[last, 0] = 0
        arguments: dict[str, Any] = {"distance_matrix": distance}
        if instance.duration is None:
            return arguments
        duration = instance.duration[index[:, None], index].astype(np.int64)
        duration[last, :] = self.big_duration
        duration[:, 0] = self.big_duration
        duration[last, 0] = 0
        np.fill_diagonal(duration, 0)
        np.fill_diagonal(distance, 0)
        assert instance.windows is not None and instance.jobs is not None
        start = work[order[0]][0]
        windows = []
        for k, location in enumerate(order):
            ((opens, closes),) = instance.windows[location]
            if k == 0:
                windows.append([(start, start + int(instance.jobs[location]))])
            elif k == last:
                ends = work[location][1]
                windows.append([(min(opens, ends), ends)])
            else:
                windows.append([(max(opens, start) if start <= closes else opens, closes)])
        arguments.update(
            duration_matrix=duration, job_durations=instance.jobs[index], time_windows=windows
        )
        return arguments


def _work(result: Result) -> dict[int, tuple[int, int]]:
    """Each location's first work start and last work end in the result's schedule."""
    work: dict[int, tuple[int, int]] = {}
    for event in result.schedule or ():
        location = event["location"]
        if event["kind"] == "work" and location is not None:
            first = work.get(location, (event["start"], event["end"]))[0]
            work[location] = (first, event["end"])
    return work


def _integers(value: Any, dimensions: int) -> Any:
    """The value as a numpy array of integers of that many dimensions, or None."""
    if np is None:
        return None
    try:
        array = np.asarray(value)
    except (ValueError, TypeError, OverflowError):
        return None
    return array if array.ndim == dimensions and array.dtype.kind in "iu" else None


def _matrix(value: Any, n: int) -> Any:
    if np is not None and not isinstance(value, np.ndarray | list | tuple):
        value = list(value)
    array = _integers(value, 2)
    if array is not None and array.shape[0] == n and array.shape[1] >= n:
        return np.ascontiguousarray(array[:, :n])
    rows = [list(row) for row in value]
    for k, row in enumerate(rows[:n]):
        if len(row) < n:
            # solve() reads only the entries a route needs, so it may not fail on such a row;
            # a relabelled route needs other entries, so the search cannot take it.
            raise ValueError(f"row {k} of a matrix has {len(row)} entries: expected {n}")
    return rows


def _vector(value: Any, n: int) -> Any:
    array = _integers(value, 1)
    return list(value)[:n] if array is None else np.ascontiguousarray(array[:n])


def _take(matrix: Any, route: Sequence[int]) -> Any:
    if isinstance(matrix, list):
        return [[row[b] for b in route] for row in (matrix[a] for a in route)]
    order = np.asarray(route, dtype=np.intp)
    return matrix[order[:, None], order]


def _pick(vector: Any, route: Sequence[int]) -> Any:
    if isinstance(vector, list):
        return [vector[k] for k in route]
    return vector[np.asarray(route, dtype=np.intp)]


def _mapped(output: ambling_heron.PyOutput, labels: Sequence[int]) -> Result:
    """A result of relabelled inputs in the caller's labels: new label k is labels[k]."""
    result = as_result(output)
    schedule: list[Event] | None = None
    if result.schedule is not None:
        schedule = [
            {**event, "location": None if event["location"] is None else labels[event["location"]]}
            for event in result.schedule
        ]
    return replace(result, route=[labels[k] for k in result.route], schedule=schedule)


def _permutation(route: Any, n: int, name: str) -> list[int]:
    try:
        items = [int(k) for k in route]
    except (TypeError, ValueError):
        raise ValueError(f"{name} must be a permutation of 0 ... {n - 1}: got {route!r}") from None
    if sorted(items) != list(range(n)):
        raise ValueError(
            f"{name} must be a permutation of 0 ... {n - 1}: got {len(items)} locations "
            f"{items[:10]}{' ...' if len(items) > 10 else ''}"
        )
    return items


def descend(
    distance_matrix: Any,
    duration_matrix: Any = None,
    job_durations: Any = None,
    time_windows: Any = None,
    operation_times: Any = None,
    *,
    route: Sequence[int],
) -> Result:
    """One descent of the module's local search from `route`, a permutation of 0 ... n - 1.

    The inputs are solve()'s and raise its errors. The result is the module's own (every
    figure, the schedule, iterations 1) with the caller's labels in its route and schedule;
    descending again from its route returns it unchanged.
    """
    instance = _Instance(
        distance_matrix, duration_matrix, job_durations, time_windows, operation_times
    )
    return instance.descend(_permutation(route, instance.n, "route"))


def _double_bridge(route: list[int], rng: random.Random, span: int) -> list[int]:
    """Exchanges two neighbouring segments inside a window of at most `span` positions:
    A B C D becomes A C B D, which no single move of the descent undoes."""
    n = len(route)
    width = min(n, span)
    start = rng.randrange(n - width + 1)
    first, second, third = sorted(rng.sample(range(start + 1, start + width), 3))
    return route[:first] + route[second:third] + route[first:second] + route[third:]


def _segment_swap(route: list[int], rng: random.Random) -> list[int]:
    """Exchanges two short segments anywhere in the route (far apart, as a rule)."""
    n = len(route)
    length = rng.randint(1, 3)
    a, b = sorted(rng.sample(range(n - length + 1), 2))
    if b < a + length:
        return _double_bridge(route, rng, 50)
    return (
        route[:a]
        + route[b : b + length]
        + route[a + length : b]
        + route[a : a + length]
        + route[b + length :]
    )


def kick(route: list[int], rng: random.Random) -> list[int]:
    """A perturbation of a local optimum: mostly a double bridge within 50 positions, at times
    an exchange of two short segments far apart. Routes of fewer than 8 are shuffled."""
    if len(route) < 8:
        shuffled = list(route)
        rng.shuffle(shuffled)
        return shuffled
    if rng.random() < _FAR_SHARE:
        return _segment_swap(route, rng)
    return _double_bridge(route, rng, 50)


class _Expired(Exception):
    """The search's time limit passed during a descent of the whole route."""


class _Deadline:
    """Ends a descent of the whole route that runs past the search's time limit.

    The module reads signals during its scans, so a SIGALRM at the limit stops it there. The
    alarm cuts only descents of the whole route (cut()); elsewhere it only marks the limit as
    passed, so that no record of the search is left half updated. It arms only in the main
    thread and only where nobody else uses SIGALRM or the real-time interval timer; elsewhere
    a call may run past its limit by a descent.
    """

    def __init__(self, seconds: float | None) -> None:
        self.seconds = seconds
        self.expired = False
        self._armed = False
        self._cutting = False

    def __enter__(self) -> _Deadline:
        usable = (
            self.seconds is not None
            and self.seconds > 0
            and hasattr(signal, "setitimer")
            and threading.current_thread() is threading.main_thread()
            and signal.getsignal(signal.SIGALRM) == signal.SIG_DFL
            and signal.getitimer(signal.ITIMER_REAL) == (0.0, 0.0)
        )
        if usable:
            assert self.seconds is not None
            signal.signal(signal.SIGALRM, self._ring)
            signal.setitimer(signal.ITIMER_REAL, self.seconds)
            self._armed = True
        return self

    def rearm(self, seconds: float) -> None:
        """Another `seconds` from now, for the descent that makes the best a local optimum."""
        if self._armed:
            self.expired = False
            signal.setitimer(signal.ITIMER_REAL, max(seconds, 1e-3))

    def _ring(self, signum: int, frame: Any) -> None:
        self.expired = True
        if self._cutting:
            raise _Expired

    def cut(self) -> _Cutting:
        return _Cutting(self)

    def __exit__(self, *exc: object) -> None:
        if self._armed:
            signal.setitimer(signal.ITIMER_REAL, 0)
            signal.signal(signal.SIGALRM, signal.SIG_DFL)


class _Cutting:
    def __init__(self, deadline: _Deadline) -> None:
        self._deadline = deadline

    def __enter__(self) -> None:
        if self._deadline.expired:
            raise _Expired
        self._deadline._cutting = True

    def __exit__(self, *exc: object) -> None:
        self._deadline._cutting = False


class _Interrupts:
    """Turns the first Ctrl-C of a search into a stop; a second one raises as usual."""

    def __init__(self) -> None:
        self.stopped = False
        self._previous: Any = None

    def __enter__(self) -> _Interrupts:
        if threading.current_thread() is threading.main_thread():
            self._previous = signal.getsignal(signal.SIGINT)
            if self._previous is signal.default_int_handler:
                signal.signal(signal.SIGINT, self._handler)
            else:
                self._previous = None
        return self

    def _handler(self, signum: int, frame: Any) -> None:
        # Restores the default at once: a second Ctrl-C raises KeyboardInterrupt wherever it
        # lands. This one raises too, so that a running descent stops at its next check.
        signal.signal(signal.SIGINT, signal.default_int_handler)
        self.stopped = True
        raise KeyboardInterrupt

    def __exit__(self, *exc: object) -> None:
        if self._previous is not None:
            signal.signal(signal.SIGINT, self._previous)


class _Progress:
    """Elapsed time, descents and the best figures: tqdm when installed, else a line on stderr
    at most once a second and once at the end. Shows lateness, traveling time and distance,
    which the search always knows exactly."""

    def __init__(self, enabled: bool, total: int | None) -> None:
        self._bar: Any = None
        self._enabled = enabled
        self._last = 0.0
        if enabled:
            try:
                from tqdm import tqdm

                self._bar = tqdm(total=total, unit="descent", file=sys.stderr)
            except ImportError:
                self._bar = None

    def update(self, elapsed: float, descents: int, best: Result) -> None:
        if not self._enabled:
            return
        if self._bar is not None:
            self._bar.set_postfix_str(_figures(best), refresh=False)
            self._bar.update(descents - self._bar.n)
        elif elapsed - self._last >= 1.0:
            self._line(elapsed, descents, best)

    def close(self, elapsed: float, descents: int, best: Result) -> None:
        if not self._enabled:
            return
        if self._bar is not None:
            self._bar.set_postfix_str(_figures(best), refresh=False)
            self._bar.update(descents - self._bar.n)
            self._bar.close()
        else:
            self._line(elapsed, descents, best)

    def _line(self, elapsed: float, descents: int, best: Result) -> None:
        self._last = elapsed
        print(
            f"search: {elapsed:7.1f} s, {descents} descents, best {_figures(best)}", file=sys.stderr
        )


def _figures(result: Result) -> str:
    if result.lateness is None:
        return f"distance {result.distance}"
    return (
        f"lateness {result.lateness}, traveling {result.traveling_time}, distance {result.distance}"
    )


def search(
    distance_matrix: Any,
    duration_matrix: Any = None,
    job_durations: Any = None,
    time_windows: Any = None,
    operation_times: Any = None,
    *,
    time_limit: float | None = None,
    iterations: int | None = None,
    seed: int | None = None,
    initial_route: Sequence[int] | None = None,
    progress: bool = False,
    callback: Callable[[Result], object] | None = None,
) -> Result:
    """An iterated local search above the module's descent.

    The first descent starts from `initial_route` or, without one, is the module's own from the
    identity route. Then, repeatedly, the current route is kicked and descended again, and a
    result at least as good as the current route (by the module's order: lateness, traveling
    time, duration, waiting time, distance) becomes the current route:

    - mostly, on routes of more than about 160 locations without operating hours and with one
      window each, a piece of 40 locations is kicked (a double bridge) and descended as an
      instance of its own between its two fixed neighbours, and the whole route is kept only
      when the piece is better;
    - otherwise the whole route is kicked (a double bridge within 50 positions, at times an
      exchange of two short segments far apart) and descended (descend());
    - after 20 descents without a new best, a best found on a piece is descended as a whole;
      after 30, eight kicks of the best at once, descended, become the current route whatever
      they give; after 50, the search goes on from the best. On pieces these counts are of
      descents of the whole route, each worth the pieces that cost as much.

    Stops once `time_limit` seconds (fractions allowed) have passed or `iterations` descents (of
    the whole route or of a piece) have run, whichever comes first. At the limit a descent of
    the whole route under way is dropped (by SIGALRM, in the main thread where nobody else uses
    it; elsewhere it is finished), except a first descent, which the module then makes again
    under its own limit of one second; a best found on a piece may take a tenth of the limit
    more to be descended as a whole. So a call ends about at its limit, or one second past it
    when even the first descent takes longer. With neither, it stops after 200 descents in a
    row without a new best. For a seed and an iteration budget the
    result is the same on every run; a time limit makes the count of descents depend on the
    machine. The best returned has the module's figures and schedule, in the caller's labels,
    and is a local optimum of the module's descent unless the limit or Ctrl-C left no time for
    its last descent.

    Ctrl-C returns the best found so far with `interrupted` true; a second Ctrl-C raises
    KeyboardInterrupt. `progress` shows elapsed time, descents and the best's lateness,
    traveling time and distance (with tqdm when it is installed, else a line on stderr each
    second); `callback(best)` is called on every new best. The result's `iterations` counts the
    search's descents, its `time_taken_microseconds` the whole search.
    """
    started = time.perf_counter()
    if time_limit is not None and not (isinstance(time_limit, int | float) and time_limit >= 0):
        raise ValueError(f"time_limit must be a number of seconds >= 0: got {time_limit!r}")
    if time_limit is not None and math.isnan(time_limit):
        raise ValueError("time_limit must be a number of seconds >= 0: got nan")
    if iterations is not None and (not isinstance(iterations, int) or iterations < 0):
        raise ValueError(f"iterations must be a whole number >= 0: got {iterations!r}")
    instance = _Instance(
        distance_matrix, duration_matrix, job_durations, time_windows, operation_times
    )
    start = (
        None if initial_route is None else _permutation(initial_route, instance.n, "initial_route")
    )
    rng = random.Random(seed)
    stall_limit = _STALL_DEFAULT if time_limit is None and iterations is None else None
    report = _Progress(progress, iterations)

    best = as_result(instance.start) if start is None else instance.evaluate(start)
    current = best
    pieces = instance.pieces
    whole_share = min(_WHOLE_CAP, _WHOLE_FACTOR * (_PIECE_LENGTH / instance.n) ** 2)
    # The stretches without a new best count descents of the whole route: where pieces are cut,
    # 1 / whole_share of them cost about one.
    per_whole = 1 / whole_share if pieces is not None else 1
    polish_after = round(_POLISH_AFTER * per_whole)
    escape_after = round(_ESCAPE_AFTER * per_whole)
    back_to_best = round(_BACK_TO_BEST * per_whole)
    work = _work(current)
    piece = False  # whether the last descent was one of a piece
    polished = True  # whether the best is the end of a descent of the whole route
    # Whether the best's figures beyond lateness, traveling time and distance are the module's.
    # Only a best found on a piece can lack them, and the current route is then the best.
    best_exact = True
    descents = 0
    since_best = 0
    interrupted = False

    def ended() -> bool:
        if iterations is not None and descents >= iterations:
            return True
        if time_limit is not None and time.perf_counter() - started > time_limit:
            return True
        return stall_limit is not None and since_best >= stall_limit

    def last() -> bool:
        return iterations is not None and descents == iterations - 1

    def evaluated(result: Result) -> Result:
        return instance.evaluate(result.route)

    with _Interrupts() as interrupts, _Deadline(time_limit) as deadline:
        try:
            while not ended() and not deadline.expired:
                piece = polishing = escape = False
                exact = True
                updates: dict[int, tuple[int, int]] | None = None
                if descents == 0:
                    first = list(range(instance.n)) if start is None else start
                    try:
                        with deadline.cut():
                            found = instance.descend(first)
                    except _Expired:
                        # A first descent longer than the whole limit: the module's own search
                        # from the same route under a limit of one second, which ends the
                        # descent between two sweeps, rather than the route it started from.
                        found = instance.descend_within(first, 1)
                elif not polished and (since_best >= polish_after or last()):
                    with deadline.cut():
                        found = instance.descend(best.route)
                    polishing = True
                elif not last() and since_best and since_best % escape_after == 0:
                    escape = True
                    kicked = best.route
                    for _ in range(_ESCAPE_KICKS):
                        kicked = kick(kicked, rng)
                    with deadline.cut():
                        found = instance.descend(kicked)
                elif pieces is not None and not last() and rng.random() >= whole_share:
                    piece = True
                    proposed = pieces.proposal(current, work, rng, _PIECE_LENGTH)
                    found, updates = (current, None) if proposed is None else proposed
                    exact = updates is None
                else:
                    with deadline.cut():
                        found = instance.descend(kick(current.route, rng))
                descents += 1
                since_best += 1
                if not best_exact and rank(found)[:2] == rank(best)[:2] and found is not best:
                    # Lateness and traveling time tie: the rest of the order needs the figures.
                    best = current = evaluated(best)
                    best_exact = True
                    work = _work(current)
                # A descent never ends worse than where it started: the first one is the best,
                # and one from the best is at least as good.
                improved = descents == 1 or rank(found) < rank(best)
                if improved or polishing:
                    best = current = found
                    best_exact = exact
                    polished = not piece
                    if updates is None:
                        work = _work(current)
                    else:
                        work.update(updates)
                if improved:
                    since_best = 0
                    if callback is not None and not best_exact:
                        best = current = evaluated(best)
                        best_exact = True
                        work = _work(current)
                    if callback is not None:
                        callback(replace(best, iterations=descents))
                    report.update(time.perf_counter() - started, descents, best)
                else:
                    if found is not current and (escape or rank(found) <= rank(current)):
                        current = found
                        work = _work(current)
                    report.update(time.perf_counter() - started, descents, best)
                if since_best and since_best % back_to_best == 0:
                    if not best_exact:
                        best, best_exact = evaluated(best), True
                    current = best
                    work = _work(current)
        except _Expired:
            pass  # the descent that the limit cut short is dropped: the best is kept
        except KeyboardInterrupt:
            if not interrupts.stopped:
                raise
            interrupted = True
        except BaseException:
            report.close(time.perf_counter() - started, descents, best)
            raise
        if not polished and interrupted:
            if not best_exact:
                best = evaluated(best)  # after Ctrl-C, at once: no descent of the whole route
        elif not polished:
            # A best found on a piece beats every descent's, but only a descent of the whole
            # route from it makes it a local optimum of the module's moves, with the module's
            # figures. Past the limit it may take a tenth of the limit more, or it is left out
            # and the best evaluated as it is.
            if deadline.expired:
                assert time_limit is not None
                deadline.rearm(max(0.1 * time_limit, 0.05))
            try:
                with deadline.cut():
                    best = instance.descend(best.route)
                descents += 1
            except _Expired:
                if not best_exact:
                    best = evaluated(best)
    report.close(time.perf_counter() - started, descents, best)
    elapsed = round((time.perf_counter() - started) * 1e6)
    return replace(
        best, iterations=descents, time_taken_microseconds=elapsed, interrupted=interrupted
    )
