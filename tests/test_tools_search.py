"""descend() against solve() on relabelled inputs, and the search above it."""

import os
import random
import signal
import subprocess
import sys
import time
from dataclasses import replace

import pytest
from instances import HOUR, MONDAY, random_matrix, tour_distance

import ambling_heron
from ambling_heron_tools import InternalError, as_result, rank
from ambling_heron_tools.search import descend, search


def timed(n: int, seed: int, hours: bool, windows: int, zero_jobs: bool) -> dict:
    """A day of n stops: travel of 5-40 min, jobs of 5-30 min (some of zero), `windows` windows
    per stop inside 08:00-18:00, and 08:00-17:00 hours when `hours`."""
    rng = random.Random(seed)
    travel = [[0 if a == b else rng.randint(300, 2400) for b in range(n)] for a in range(n)]
    jobs = [0 if zero_jobs and rng.random() < 0.3 else rng.randint(300, 1800) for _ in range(n)]
    stops = []
    for _ in range(n):
        starts = sorted(rng.sample(range(8, 18), windows))
        stops.append(
            [(MONDAY + s * HOUR, MONDAY + s * HOUR + rng.randint(1, 3) * 1800) for s in starts]
        )
    return {
        "distance_matrix": random_matrix(n, seed),
        "duration_matrix": travel,
        "job_durations": jobs,
        "time_windows": stops,
        "operation_times": (8 * HOUR, 17 * HOUR) if hours else None,
    }


ARGUMENTS = (
    "distance_matrix",
    "duration_matrix",
    "job_durations",
    "time_windows",
    "operation_times",
)
FAMILIES = {
    "distances": lambda: {"distance_matrix": random_matrix(25, 3)},
    "windows": lambda: timed(14, 1, hours=False, windows=1, zero_jobs=False),
    "hours, several windows, zero jobs": lambda: timed(
        14, 2, hours=True, windows=2, zero_jobs=True
    ),
    "nights": lambda: timed(12, 4, hours=True, windows=3, zero_jobs=False),
    # Large enough for the search's descents of pieces of the route.
    "windows, 40 stops": lambda: timed(40, 5, hours=False, windows=1, zero_jobs=False),
    "windows, 40 stops, zero jobs": lambda: timed(40, 6, hours=False, windows=1, zero_jobs=True),
    "on time, 60 stops": lambda: on_time_day(60, 2, 300),
}


def relabelled(inputs: dict, route: list[int]) -> dict:
    """solve()'s inputs with location route[k] renamed k."""
    out = dict(inputs)
    for key in ("distance_matrix", "duration_matrix"):
        if inputs.get(key) is not None:
            out[key] = [[inputs[key][a][b] for b in route] for a in route]
    for key in ("job_durations", "time_windows"):
        if inputs.get(key) is not None:
            out[key] = [inputs[key][k] for k in route]
    return out


@pytest.mark.parametrize("family", FAMILIES)
def test_descend_is_solve_on_relabelled_inputs_in_the_callers_labels(family):
    inputs = FAMILIES[family]()
    n = len(inputs["distance_matrix"])
    route = list(range(n))
    random.Random(7).shuffle(route)
    result = descend(**inputs, route=route)
    direct = as_result(ambling_heron.solve(**relabelled(inputs, route)))
    assert result.route == [route[k] for k in direct.route]
    figures = {**direct.to_dict(), "route": None, "schedule": None, "time_taken_microseconds": 0}
    assert {
        **result.to_dict(),
        "route": None,
        "schedule": None,
        "time_taken_microseconds": 0,
    } == figures
    if direct.schedule is None:
        assert result.schedule is None
    else:
        assert [e["location"] for e in result.schedule] == [
            None if e["location"] is None else route[e["location"]] for e in direct.schedule
        ]
        assert [(e["kind"], e["start"], e["end"]) for e in result.schedule] == [
            (e["kind"], e["start"], e["end"]) for e in direct.schedule
        ]
    # A descent's result is a local optimum: descending from it changes nothing.
    again = descend(**inputs, route=result.route)
    assert again.route == result.route and rank(again) == rank(result)
    assert again.schedule == result.schedule
    # From the identity it is solve() itself.
    assert descend(**inputs, route=list(range(n))).to_dict() | {"time_taken_microseconds": 0} == (
        as_result(ambling_heron.solve(**inputs)).to_dict() | {"time_taken_microseconds": 0}
    )


def test_descend_takes_numpy_inputs_and_lists_alike():
    np = pytest.importorskip("numpy")
    inputs = FAMILIES["windows"]()
    route = list(range(14))[::-1]
    arrays = {
        **inputs,
        "distance_matrix": np.array(inputs["distance_matrix"], dtype=np.int64),
        "duration_matrix": np.array(inputs["duration_matrix"], dtype=np.uint32),
        "job_durations": np.array(inputs["job_durations"], dtype=np.int64),
    }
    plain = descend(**inputs, route=route).to_dict() | {"time_taken_microseconds": 0}
    assert descend(**arrays, route=route).to_dict() | {"time_taken_microseconds": 0} == plain


@pytest.mark.parametrize("family", FAMILIES)
def test_search_is_reproducible_and_its_best_is_a_local_optimum(family):
    inputs = FAMILIES[family]()
    first = search(**inputs, iterations=12, seed=5)
    second = search(**inputs, iterations=12, seed=5)
    assert first.route == second.route and rank(first) == rank(second)
    assert first.iterations == 12 and not first.interrupted
    assert sorted(first.route) == list(range(len(inputs["distance_matrix"])))
    again = descend(**inputs, route=first.route)
    assert again.route == first.route and rank(again) == rank(first)
    # Its first descent is the module's own: the search ends no worse than solve().
    assert rank(first) <= rank(ambling_heron.solve(**inputs))
    assert rank(search(**inputs, iterations=1)) == rank(ambling_heron.solve(**inputs))


def test_search_improves_on_one_descent_and_reports_each_new_best():
    matrix = random_matrix(40, 11)
    seen = []
    result = search(matrix, iterations=60, seed=1, callback=seen.append)
    assert result.distance == tour_distance(matrix, result.route)
    assert result.distance < ambling_heron.solve(matrix).distance
    assert [r.distance for r in seen] == sorted({r.distance for r in seen}, reverse=True)
    assert seen[-1].route == result.route
    warm = search(matrix, iterations=1, initial_route=result.route)
    assert warm.route == result.route


def test_search_stops_at_a_fractional_limit_and_without_any_budget():
    matrix = random_matrix(60, 2)
    started = time.perf_counter()
    limited = search(matrix, time_limit=0.3, seed=1)
    assert time.perf_counter() - started < 5
    assert limited.iterations >= 1 and limited.time_taken_microseconds >= 300_000
    assert search(matrix, time_limit=0).iterations == 0
    # With neither limit nor budget it ends once 200 descents in a row found nothing better.
    assert search(random_matrix(6, 1), seed=3).iterations >= 201


@pytest.mark.parametrize(
    "call, error, words",
    [
        (lambda: search([[0, 1], [1, 0]], initial_route=[0, 0]), ValueError, "initial_route"),
        (lambda: search([[0, 1], [1, 0]], initial_route=[0, 1, 2]), ValueError, "initial_route"),
        (lambda: descend([[0, 1], [1, 0]], route=["a", 1]), ValueError, "route"),
        (lambda: search([[0, 1], [1, 0]], time_limit=-1), ValueError, "time_limit"),
        (lambda: search([[0, 1], [1, 0]], iterations=1.5), ValueError, "iterations"),
    ],
)
def test_bad_arguments_are_named(call, error, words):
    with pytest.raises(error, match=words):
        call()


@pytest.mark.parametrize(
    "inputs",
    [
        {"distance_matrix": []},
        {"distance_matrix": [[0, -1], [1, 0]]},
        {
            "distance_matrix": [[0, 1], [1, 0]],
            "duration_matrix": [[0, 1], [1, 0]],
            "job_durations": [1],
            "time_windows": [[(0, 10)], [(0, 10)]],
        },
        {"distance_matrix": "no"},
    ],
)
def test_bad_inputs_raise_the_modules_errors_before_any_descent(inputs):
    with pytest.raises(BaseException) as expected:
        ambling_heron.solve(**inputs)
    calls = []
    for call in (
        lambda: search(**inputs, callback=calls.append),
        lambda: descend(**inputs, route=[0, 1]),
    ):
        with pytest.raises(type(expected.value)) as raised:
            call()
        assert str(raised.value) == str(expected.value)
    assert calls == []
    assert isinstance(expected.value, (InternalError, TypeError, ValueError, OverflowError))


def test_ctrl_c_returns_the_best_so_far_and_restores_the_handler(python_sigint):
    matrix = random_matrix(150, 4)
    # solve() holds the interpreter lock, so another process sends the signal.
    sender = subprocess.Popen(["sh", "-c", f"sleep 1; kill -INT {os.getpid()}"])
    started = time.perf_counter()
    try:
        result = search(matrix, time_limit=60, seed=1)
    finally:
        # A search that failed before the signal must not leave it on its way to the tests.
        sender.kill()
        sender.wait()
    assert time.perf_counter() - started < 30
    assert result.interrupted and result.iterations >= 1
    assert result.distance == tour_distance(matrix, result.route)
    assert signal.getsignal(signal.SIGINT) is signal.default_int_handler


def test_a_second_ctrl_c_raises(python_sigint):
    def twice(best):
        signal.raise_signal(signal.SIGINT)  # the first: the search will stop
        signal.raise_signal(signal.SIGINT)  # not reached: the first raised already

    # The first interrupt ends the search; the default handler is back while it returns, so a
    # second one raises as Ctrl-C always does.
    assert search(random_matrix(20, 1), iterations=5, callback=twice).interrupted
    with pytest.raises(KeyboardInterrupt):
        signal.raise_signal(signal.SIGINT)


def test_progress_is_a_line_on_stderr_without_tqdm(monkeypatch, capsys):
    monkeypatch.setitem(sys.modules, "tqdm", None)
    search(random_matrix(20, 1), iterations=3, seed=1, progress=True)
    lines = capsys.readouterr().err.splitlines()
    assert lines and all(
        line.startswith("search: ") and "descents, best distance" in line for line in lines
    )


def on_time_day(n: int, seed: int, width: int) -> dict:
    """A TSPTW instance whose windows of up to `width` lie around the arrival times of a random
    tour, mapped so that zero lateness means a feasible tour: routes on time exist."""
    from ambling_heron_tools.readers import TsptwInstance

    rng = random.Random(seed)
    points = [(rng.uniform(0, 100), rng.uniform(0, 100)) for _ in range(n)]
    matrix = [
        [round(((ax - bx) ** 2 + (ay - by) ** 2) ** 0.5) for bx, by in points] for ax, ay in points
    ]
    tour = list(range(1, n))
    rng.shuffle(tour)
    windows, at, previous = [(0, 10**5)] + [(0, 0)] * (n - 1), 0, 0
    for node in tour:
        at += matrix[previous][node]
        half = rng.uniform(0, width) / 2
        windows[node] = (max(0, int(at - half)), int(at + half))
        previous = node
    return dict(TsptwInstance("day", matrix, windows).solve_inputs(1000))


def test_pieces_accepted_on_their_own_figures_agree_with_the_module():
    np = pytest.importorskip("numpy")
    assert np is not None
    import importlib

    searching = importlib.import_module("ambling_heron_tools.search")
    inputs = on_time_day(150, 3, 500)
    instance = searching._Instance(*(inputs.get(key) for key in ARGUMENTS))
    current = instance.descend(list(range(150)))
    assert current.lateness == 0 and instance.pieces is not None
    work = searching._work(current)
    rng = random.Random(1)
    fast = 0
    for _ in range(300):
        proposed = instance.pieces.proposal(current, work, rng, 30)
        if proposed is None:
            continue
        found, updates = proposed
        truth = instance.evaluate(found.route)
        assert rank(truth) < rank(current) or updates is None
        if updates is None:
            current, work = truth, searching._work(truth)
            continue
        fast += 1
        # The figures kept without an evaluation are the module's, and the instants kept bound
        # the true ones from above.
        assert (found.lateness, found.traveling_time, found.distance) == (
            0,
            truth.traveling_time,
            truth.distance,
        )
        work.update(updates)
        for location, (start, end) in searching._work(truth).items():
            assert work[location][0] >= start and work[location][1] >= end
        current = found
    assert fast >= 5


def test_entries_near_the_64_bit_range_and_short_rows():
    rng = random.Random(4)
    matrix = [[0 if a == b else rng.randint(2**44, 2**45) for b in range(30)] for a in range(30)]
    for given in (matrix, pytest.importorskip("numpy").array(matrix, dtype="uint64")):
        result = search(given, iterations=20, seed=2)
        assert result.distance == tour_distance(matrix, result.route)
        assert descend(given, route=result.route).route == result.route
    # A short row that the identity route reads fails as solve() fails; one it does not read
    # cannot be relabelled.
    with pytest.raises(InternalError, match="index out of bounds"):
        search([[0, 1, 1], [1, 0], [1, 1, 0]], iterations=2)
    with pytest.raises(ValueError, match="row 0 of a matrix has 2 entries: expected 3"):
        search([[0, 1], [1, 0, 1], [1, 1, 0]], iterations=2)


def test_without_numpy_the_inputs_relabel_as_lists(monkeypatch):
    import importlib

    searching = importlib.import_module("ambling_heron_tools.search")
    inputs = FAMILIES["on time, 60 stops"]()
    route = list(range(60))
    random.Random(2).shuffle(route)
    with_numpy = descend(**inputs, route=route)
    monkeypatch.setattr(searching, "np", None)
    instance = searching._Instance(*(inputs.get(key) for key in ARGUMENTS))
    assert isinstance(instance.distance, list) and instance.pieces is None
    without = descend(**inputs, route=route)
    assert without == replace(with_numpy, time_taken_microseconds=without.time_taken_microseconds)
    first = search(**inputs, iterations=8, seed=4)
    assert search(**inputs, iterations=8, seed=4).route == first.route
    assert descend(**inputs, route=first.route).route == first.route


@pytest.mark.parametrize("slow_call", [1, 2])
def test_a_time_limit_cuts_a_long_descent_short(monkeypatch, slow_call):
    import importlib

    searching = importlib.import_module("ambling_heron_tools.search")
    real = searching._Instance.descend
    calls = []

    def slow(self, route):
        calls.append(route)
        result = real(self, route)
        if len(calls) == slow_call:
            time.sleep(10)  # a descent that would end 10 s past the limit
        return result

    monkeypatch.setattr(searching._Instance, "descend", slow)
    matrix = random_matrix(30, 1)
    started = time.perf_counter()
    result = search(matrix, time_limit=0.5, seed=1)
    # The first descent, cut, is done again under the module's own limit of one second; a later
    # one is dropped.
    assert time.perf_counter() - started < 5
    assert result.iterations >= 1 and result.distance == tour_distance(matrix, result.route)
    assert signal.getsignal(signal.SIGALRM) == signal.SIG_DFL
    assert signal.getitimer(signal.ITIMER_REAL) == (0.0, 0.0)


def test_a_callers_alarm_is_left_alone(alarm):
    alarm(60)
    handler, timer = signal.getsignal(signal.SIGALRM), signal.getitimer(signal.ITIMER_REAL)
    result = search(random_matrix(30, 1), time_limit=0.2, seed=1)
    assert result.iterations >= 1
    assert signal.getsignal(signal.SIGALRM) is handler
    assert signal.getitimer(signal.ITIMER_REAL)[0] > 0 and timer[0] > 0
