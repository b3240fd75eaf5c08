"""Distance-only solving: the pipeline, the search and its failures."""

import concurrent.futures
import itertools
import multiprocessing
import sys
import time

import pytest
from conftest import Alarm
from instances import CROSSED, SQUARE, random_matrix, tour_distance

from ambling_heron import solve


def test_single_location():
    result = solve([[7]])
    assert result.route == [0]
    assert result.distance == 7
    assert result.iterations == 1


def test_descent_improves_the_identity_tour():
    result = solve(CROSSED)
    assert result.distance == 5
    assert tour_distance(CROSSED, result.route) == 5
    assert sorted(result.route) == list(range(5))


def test_distance_only_result_has_no_time_figures():
    result = solve(SQUARE)
    assert result.distance == 4
    for name in (
        "lateness",
        "duration",
        "working_time",
        "waiting_time",
        "traveling_time",
        "start_time",
        "end_time",
        "schedule",
    ):
        assert getattr(result, name) is None, name
    assert isinstance(result.time_taken_microseconds, int)


def test_without_time_limit_every_run_is_identical():
    matrix = random_matrix(25, seed=11)
    first = solve(matrix)
    assert first.iterations == 1
    for _ in range(3):
        again = solve(matrix)
        assert (again.route, again.distance) == (first.route, first.distance)
    assert first.distance == tour_distance(matrix, first.route)


@pytest.mark.parametrize("n", [6, 7])
def test_small_instances_reach_a_local_optimum_at_least_as_good_as_identity(n):
    matrix = random_matrix(n, seed=n)
    result = solve(matrix)
    assert result.distance <= tour_distance(matrix, list(range(n)))
    best = min(tour_distance(matrix, [0, *p]) for p in itertools.permutations(range(1, n)))
    assert result.distance >= best


def test_identity_kept_when_nothing_improves():
    # Every tour of a constant matrix has the same length: ties never replace a solution.
    assert solve([[3] * 5 for _ in range(5)]).route == [0, 1, 2, 3, 4]


def test_time_limit_restarts_until_it_passes():
    matrix = random_matrix(8, seed=5)
    started = time.monotonic()
    result = solve(matrix, time_limit=1)
    elapsed = time.monotonic() - started
    # By its own monotonic clock the search stopped only once more than the limit had passed,
    # and it measured within the call.
    assert result.time_taken_microseconds <= elapsed * 1e6
    assert elapsed < 5.0
    assert result.iterations > 1
    assert 1_000_000 <= result.time_taken_microseconds < 5_000_000
    # Restarts never lose the best: it is at least as good as the deterministic descent.
    assert result.distance <= solve(matrix).distance
    assert result.distance == tour_distance(matrix, result.route)


def best_route_in_a_second(matrix: list[list[int]]) -> list[int]:
    return solve(matrix, time_limit=1).route


@pytest.mark.skipif(sys.platform == "win32", reason="fork")
def test_forked_workers_draw_restarts_of_their_own():
    # The parent draws restarts first, so that its generator exists when the workers are forked
    # from it; each worker then searches the same matrix for a second. Copied generators made
    # four equal routes.
    solve(random_matrix(5, seed=1), time_limit=1)
    matrix = random_matrix(400, seed=11)
    context = multiprocessing.get_context("fork")
    with concurrent.futures.ProcessPoolExecutor(4, mp_context=context) as pool:
        routes = list(pool.map(best_route_in_a_second, [matrix] * 4))
    assert len({tuple(route) for route in routes}) == 4


def test_single_location_with_a_time_limit_keeps_starting_descents():
    result = solve([[0]], time_limit=1)
    assert result.route == [0]
    assert result.iterations > 1000


def test_negative_time_limit_has_passed_before_the_first_descent():
    # 2^64 - 1 reads as -1 second.
    result = solve(CROSSED, time_limit=2**64 - 1)
    assert result.iterations == 0
    assert result.route == [0, 1, 2, 3, 4]
    assert result.distance == 13


@pytest.mark.parametrize(
    "matrix, message",
    [
        ([], "index out of bounds: the len is 0 but the index is 0"),
        ([[]], "index out of bounds: the len is 0 but the index is 0"),
        ([[0], [1, 0]], "index out of bounds: the len is 1 but the index is 1"),
        ([[0, 1], []], "index out of bounds: the len is 0 but the index is 0"),
        # The identity route reads row 2 at index 0 only; the first reversal candidate (2 1 0)
        # reads row 2 at index 1.
        ([[0, 1, 1], [1, 0, 1], [1]], "index out of bounds: the len is 1 but the index is 1"),
    ],
)
def test_too_small_matrices_fail_with_the_index_message(internal_error, matrix, message):
    with pytest.raises(internal_error) as excinfo:
        solve(matrix)
    assert str(excinfo.value) == message
    assert excinfo.value.args == (message,)


def test_longer_rows_are_accepted():
    assert solve([[0, 1, 99, 99], [1, 0, 99]]).distance == 2


def test_internal_error_derives_directly_from_base_exception(internal_error):
    assert internal_error.__bases__ == (BaseException,)
    assert internal_error.__module__ == "ambling_heron"
    with pytest.raises(BaseException):  # noqa: B017 - the error is no Exception
        try:
            solve([])
        except Exception:  # must not catch it
            pytest.fail("except Exception caught the internal error")


def test_largest_time_limit_is_accepted(alarm):
    # 9223372036854775 s would run for ages: accepted means the search starts, and an alarm
    # handler's exception ends it.
    alarm(0.2)
    with pytest.raises(Alarm):
        solve([[0]], time_limit=9_223_372_036_854_775)


@pytest.mark.parametrize("limit", [9_223_372_036_854_776, 2**63])
def test_time_limit_out_of_bounds(internal_error, limit):
    with pytest.raises(internal_error) as excinfo:
        solve([[0]], time_limit=limit)
    signed = limit if limit < 2**63 else limit - 2**64
    assert str(excinfo.value) == f"duration seconds out of bounds: {signed}"


def test_bad_duration_entry_is_reported_before_a_bad_time_limit(internal_error):
    with pytest.raises(internal_error) as excinfo:
        solve([[0]], duration_matrix=[[9_223_372_036_854_776]], time_limit=2**63)
    assert str(excinfo.value) == "duration seconds out of bounds: 9223372036854776"


def test_overflowing_tour_does_not_rank_as_short():
    half = 2**63
    # The identity tour's legs sum to 2^64 + 1, which would wrap to 1; the reverse tour is 3.
    matrix = [[0, half, 1], [1, 0, half], [1, 1, 0]]
    result = solve(matrix)
    assert result.distance == 3
    assert result.route == [1, 0, 2]


def test_best_route_whose_distance_overflows_fails(internal_error):
    big = 2**63
    with pytest.raises(internal_error) as excinfo:
        solve([[big, big], [big, big]])
    assert str(excinfo.value).startswith("the route's distance overflowed")
