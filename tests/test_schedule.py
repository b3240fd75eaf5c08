"""Solving with time inputs: conversions, failures and whole schedules."""

import pytest
from instances import HOUR, MONDAY, TWO_STOPS, at

from ambling_heron import solve

MAX_SECONDS = 9_223_372_036_854_775


def windows_of(result):
    return [(type(ev).__name__.removeprefix("PyEvent_"), *ev._0.window) for ev in result.schedule]


def test_two_stops_start_where_no_wait_is_needed():
    result = solve(**TWO_STOPS)
    # Work 1 10-12, travel 12-12:45, work 0 12:45-13:45, travel 13:45-14:15.
    assert result.route == [1, 0]
    assert result.start_time == at(10)
    assert result.end_time == at(14.25)
    assert result.duration == 4 * HOUR + 15 * 60
    assert result.working_time == 3 * HOUR
    assert result.traveling_time == HOUR + 15 * 60
    assert result.waiting_time == 0
    assert result.lateness == 0
    assert windows_of(result) == [
        ("Work", at(10), at(12)),
        ("Travel", at(12), at(12.75)),
        ("Work", at(12.75), at(13.75)),
        ("Travel", at(13.75), at(14.25)),
    ]


def test_lateness_outranks_distance():
    # Location 1 must be served by 9:00; visiting it first costs distance 100 but no lateness.
    result = solve(
        [[0, 100], [1, 0]],
        [[0, 0], [0, 0]],
        [HOUR, HOUR],
        [[(at(8), at(20))], [(at(8), at(9))]],
    )
    assert result.route == [1, 0]
    assert result.lateness == 0
    assert result.distance == 101


def test_operating_hours_cut_work_overnight():
    result = solve([[0]], [[0]], [10 * HOUR], [[(at(8), at(8, day=5))]], (8 * HOUR, 17 * HOUR))
    assert windows_of(result) == [
        ("Work", at(8), at(17)),
        ("Wait", at(17), at(8, day=1)),
        ("Work", at(8, day=1), at(9, day=1)),
    ]
    assert (result.working_time, result.waiting_time, result.duration) == (
        10 * HOUR,
        15 * HOUR,
        25 * HOUR,
    )


@pytest.mark.parametrize(
    "hours",
    [(0, 86_400), (3600, 3600), (86_400, 172_800), (2**64 - 86_399, 1)],
)
def test_operating_hours_that_mean_around_the_clock(hours):
    result = solve([[0]], [[0]], [10 * HOUR], [[(at(8), at(8, day=5))]], hours)
    assert result.waiting_time == 0
    assert result.end_time == at(18)


@pytest.mark.parametrize(
    "hours, opens, closes",
    [
        ((86_400, 172_801), 0, 1),  # 00:00:00 to 00:00:01
        ((0, 90_000), 0, HOUR),
        ((2**64 - 1, 1), 86_399, None),  # -1 wraps to 23:59:59, 1 is 00:00:01
    ],
)
def test_operating_hours_wrap_to_times_of_day(internal_error, hours, opens, closes):
    if closes is None:
        # 23:59:59 to 00:00:01 spans midnight, which cannot be expressed.
        with pytest.raises(internal_error) as excinfo:
            solve([[0]], [[0]], [1], [[(MONDAY, MONDAY)]], hours)
        assert str(excinfo.value) == "assertion failed: daily_start < daily_end"
        return
    # A 1 s job at midnight fits exactly when the hours open at midnight.
    result = solve([[0]], [[0]], [1], [[(MONDAY, MONDAY)]], hours)
    assert result.start_time == MONDAY
    assert result.waiting_time == 0


@pytest.mark.parametrize(
    "kwargs, message",
    [
        ({"operation_times": (79_200, 21_600)}, "assertion failed: daily_start < daily_end"),
        ({"time_windows": [[(100, 50)]]}, "assertion failed: start <= end"),
        (
            {"duration_matrix": [[MAX_SECONDS + 1]]},
            "duration seconds out of bounds: 9223372036854776",
        ),
        ({"job_durations": [2**63]}, "duration seconds out of bounds: -9223372036854775808"),
        ({"time_limit": MAX_SECONDS + 1}, "duration seconds out of bounds: 9223372036854776"),
        (
            {"operation_times": (0, MAX_SECONDS + 1)},
            "duration seconds out of bounds: 9223372036854776",
        ),
        (
            {"time_windows": [[(0, 2**62)]]},
            "a value was missing: the date of timestamp 4611686018427387904 is outside the supported range",
        ),
    ],
)
def test_time_inputs_are_checked_even_without_a_scheduler(internal_error, kwargs, message):
    # Only some of the three required time inputs: no scheduler, but every given one is checked.
    with pytest.raises(internal_error) as excinfo:
        solve([[0]], **kwargs)
    assert str(excinfo.value) == message


def test_partial_time_inputs_solve_on_distances():
    result = solve([[0, 1], [1, 0]], duration_matrix=[[0, 1], [1, 0]], job_durations=[1, 1])
    assert result.lateness is None and result.schedule is None


def test_accepted_edges_of_the_ranges():
    # A job of a thousand years fits the instant range.
    result = solve([[0]], [[0]], [1000 * 366 * 86_400], [[(MONDAY, MONDAY)]])
    assert result.working_time == 1000 * 366 * 86_400
    # Negative durations (2^64 - 1 reads as -1 s) do nothing.
    result = solve([[0]], [[2**64 - 1]], [2**64 - 1], [[(MONDAY, MONDAY)]])
    assert result.duration == 0
    assert result.end_time == MONDAY
    # 2^64 - 1 as a timestamp is 1969-12-31 23:59:59.
    result = solve([[0]], [[0]], [1], [[(2**64 - 1, 2**64 - 1)]])
    assert result.start_time == 2**64 - 1
    assert result.end_time == 0


def test_huge_durations_overflow_cleanly(internal_error):
    # The travel would end 292 million years after 2024, far past the instant range.
    with pytest.raises(internal_error) as excinfo:
        solve([[0]], [[MAX_SECONDS]], [0], [[(MONDAY, MONDAY)]])
    assert str(excinfo.value) == "adding a duration to a date-time overflowed"
    # Two travels of 2^62 s each still fit as durations, but their instants do not.
    with pytest.raises(internal_error) as excinfo:
        solve([[0, 0], [0, 0]], [[0, 2**52], [2**52, 0]], [0, 0], [[(MONDAY, MONDAY)], []])
    assert "overflowed" in str(excinfo.value)


def test_first_location_without_windows_fails(internal_error):
    with pytest.raises(internal_error) as excinfo:
        solve([[0, 1], [1, 0]], [[0, 1], [1, 0]], [1, 1], [[], [(MONDAY, MONDAY + HOUR)]])
    assert str(excinfo.value) == "index out of bounds: the len is 0 but the index is 0"


def test_location_without_windows_fails_once_a_candidate_puts_it_first(internal_error):
    # The identity route starts at 0, which has windows; the first reversal (1 0 2) puts 1 first.
    with pytest.raises(internal_error) as excinfo:
        solve([[0] * 3] * 3, [[0] * 3] * 3, [1, 1, 1], [[(MONDAY, MONDAY + HOUR)], [], []])
    assert str(excinfo.value) == "index out of bounds: the len is 0 but the index is 0"


@pytest.mark.parametrize(
    "kwargs, message",
    [
        ({"job_durations": [1]}, "index out of bounds: the len is 1 but the index is 1"),
        (
            {"time_windows": [[(MONDAY, MONDAY)]]},
            "index out of bounds: the len is 1 but the index is 1",
        ),
        ({"duration_matrix": [[0, 0]]}, "index out of bounds: the len is 1 but the index is 1"),
        ({"duration_matrix": [[0, 0], []]}, "index out of bounds: the len is 0 but the index is 0"),
    ],
)
def test_short_time_inputs_fail_when_read(internal_error, kwargs, message):
    inputs = dict(
        distance_matrix=[[0, 1], [1, 0]],
        duration_matrix=[[0, 0], [0, 0]],
        job_durations=[1, 1],
        time_windows=[[(MONDAY, MONDAY)], [(MONDAY, MONDAY)]],
    )
    inputs.update(kwargs)
    with pytest.raises(internal_error) as excinfo:
        solve(**inputs)
    assert str(excinfo.value) == message


def test_schedule_figures_add_up_on_a_busy_day():
    n = 12
    matrix = [[abs(a - b) * 7 for b in range(n)] for a in range(n)]
    durations = [[abs(a - b) * 600 for b in range(n)] for a in range(n)]
    jobs = [1800] * n
    windows = [[(at(8 + (k % 8)), at(9 + (k % 8)))] for k in range(n)]
    result = solve(matrix, durations, jobs, windows, (8 * HOUR, 17 * HOUR))
    assert sorted(result.route) == list(range(n))
    assert result.duration == result.working_time + result.waiting_time + result.traveling_time
    assert result.working_time == 1800 * n
    assert result.start_time == windows[result.route[0]][0][0]
    events = result.schedule
    assert events[0]._0.window[0] == result.start_time
    assert events[-1]._0.window[1] == result.end_time
    for before, after in zip(events, events[1:], strict=False):
        assert before._0.window[1] == after._0.window[0]
