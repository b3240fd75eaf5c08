"""check_inputs: every message names the argument and place; each case is also given to solve(),
which shows what the check spares the caller."""

import warnings

import pytest
from instances import HOUR, at

import ambling_heron
from ambling_heron_tools import InputWarning, InternalError, check_inputs

SQUARE2 = [[0, 1], [1, 0]]
TRAVEL = [[0, 600], [600, 0]]
DAY = [(at(8), at(18))]


def timed(**changes):
    """Two locations with every time input, each open 08:00-18:00; `changes` replace some."""
    inputs = dict(
        distance_matrix=SQUARE2,
        duration_matrix=TRAVEL,
        job_durations=[HOUR, HOUR],
        time_windows=[DAY, DAY],
    )
    return {**inputs, **changes}


# (inputs, the check's exception and message, what solve() does with the same inputs)
ERRORS = [
    (
        {"distance_matrix": []},
        ValueError,
        "distance_matrix is empty: expected one row per location",
        (InternalError, "index out of bounds: the len is 0 but the index is 0"),
    ),
    # Row 0 is read at index 1 by every tour of two locations.
    (
        {"distance_matrix": [[0], [1, 0]]},
        ValueError,
        "distance_matrix[0] has 1 entry: expected at least 2, one per location",
        (InternalError, "index out of bounds: the len is 1 but the index is 1"),
    ),
    (
        {"distance_matrix": [[0, 1.5], [1, 0]]},
        TypeError,
        "distance_matrix[0][1] is 1.5 (float): expected a whole number; round float arrays with "
        "np.rint(a).astype(np.int64)",
        (
            TypeError,
            "argument 'distance_matrix': 'float' object cannot be interpreted as an integer",
        ),
    ),
    (
        {"distance_matrix": [[0, -1], [1, 0]]},
        ValueError,
        "distance_matrix[0][1] is -1: expected a number from 0 to 2**64 - 1",
        (OverflowError, None),
    ),
    (
        {"distance_matrix": "ab"},
        TypeError,
        "distance_matrix is of type str: expected a sequence",
        (TypeError, "argument 'distance_matrix': cannot extract a 'str' as a vector of values"),
    ),
    (
        {"distance_matrix": 5},
        TypeError,
        "distance_matrix is of type int: expected a sequence (a list, tuple or array)",
        (TypeError, "argument 'distance_matrix': 'int' object cannot be converted to 'Sequence'"),
    ),
    (
        timed(job_durations=[HOUR]),
        ValueError,
        "job_durations has 1 entry: expected at least 2, one per location",
        (InternalError, "index out of bounds: the len is 1 but the index is 1"),
    ),
    (
        timed(duration_matrix=[[0]]),
        ValueError,
        "duration_matrix has 1 row: expected at least 2, one per location",
        (InternalError, "index out of bounds: the len is 1 but the index is 1"),
    ),
    # Every tour reads row 1 at index 0, the leg from location 1 to location 0.
    (
        timed(duration_matrix=[[0, 1], []]),
        ValueError,
        "duration_matrix[1] has 0 entries: expected at least 2, one per location",
        (InternalError, "index out of bounds: the len is 0 but the index is 0"),
    ),
    (
        timed(time_windows=[DAY]),
        ValueError,
        "time_windows has 1 list: expected at least 2, one list of windows per location",
        (InternalError, "index out of bounds: the len is 1 but the index is 1"),
    ),
    # The search puts location 1 first at some point, and a schedule starts at its first window.
    (
        timed(time_windows=[DAY, []]),
        ValueError,
        "time_windows[1] is empty: the route could start there; give it one wide window, e.g. the "
        "whole planning horizon",
        (InternalError, "index out of bounds: the len is 0 but the index is 0"),
    ),
    (
        timed(time_windows=[DAY, [(at(12), at(11))]]),
        ValueError,
        f"time_windows[1][0] is ({at(12)}, {at(11)}): its start is after its end",
        (InternalError, "assertion failed: start <= end"),
    ),
    (
        timed(time_windows=[DAY, [[at(8), at(9)]]]),
        TypeError,
        "time_windows[1][0] is of type list: expected a (start, end) tuple",
        (TypeError, "argument 'time_windows': 'list' object cannot be converted to 'PyTuple'"),
    ),
    (
        timed(job_durations=[HOUR, 9_223_372_036_854_776]),
        ValueError,
        "job_durations[1] is 9223372036854776: expected at most 9223372036854775 seconds",
        (InternalError, "duration seconds out of bounds: 9223372036854776"),
    ),
    # Midnight as closing time wraps to 00:00, before the opening.
    (
        timed(operation_times=(8 * HOUR, 86400)),
        ValueError,
        "operation_times is (28800, 86400), read modulo one day 08:00:00-00:00:00: expected opening "
        "before closing on the same day (hours cannot span midnight; write a closing at midnight as 86399)",
        (InternalError, "assertion failed: daily_start < daily_end"),
    ),
    (
        timed(operation_times=(0, 1, 2)),
        ValueError,
        "operation_times has 3 items: expected a (start, end) tuple",
        (ValueError, "expected tuple of length 2, but got tuple of length 3"),
    ),
    (
        timed(operation_times=[0, HOUR]),
        TypeError,
        "operation_times is of type list: expected a (start, end) tuple",
        (TypeError, "argument 'operation_times': 'list' object cannot be converted to 'PyTuple'"),
    ),
    (
        {"distance_matrix": SQUARE2, "time_limit": 1.5},
        TypeError,
        "time_limit is 1.5 (float): expected a whole number; round float arrays with np.rint(a).astype(np.int64)",
        (TypeError, "argument 'time_limit': 'float' object cannot be interpreted as an integer"),
    ),
]


@pytest.mark.parametrize("inputs, error, message, module", ERRORS)
def test_check_names_what_solve_fails_on(inputs, error, message, module):
    with pytest.raises(error) as excinfo:
        check_inputs(**inputs)
    assert str(excinfo.value) == message
    module_error, module_message = module
    with pytest.raises(module_error) as solved:
        ambling_heron.solve(**inputs)
    if module_message is not None:
        assert str(solved.value) == module_message


def lateness(**inputs):
    return ambling_heron.solve(**inputs).lateness


# (inputs, the warning's message, what solve() makes of them, what it makes of the intended inputs)
WARNINGS = [
    # Closing 17 s after midnight: every hour of work waits for the next day's 17 open seconds.
    (
        timed(operation_times=(8, 17)),
        "operation_times is (8, 17): these look like hours; expected seconds after midnight, e.g. "
        "(8 * 3600, 17 * 3600)",
        lambda inputs: lateness(**inputs) > 0,
        lambda: lateness(**timed(operation_times=(8 * HOUR, 17 * HOUR))) == 0,
    ),
    (
        timed(time_windows=[[(1000 * at(8), 1000 * at(18))]] * 2),
        f"time_windows[0][0] is ({1000 * at(8)}, {1000 * at(18)}), in the year 55971: expected Unix "
        "timestamps in seconds, not milliseconds",
        lambda inputs: ambling_heron.solve(**inputs).start_time == 1000 * at(8),
        lambda: True,
    ),
    (
        timed(time_windows=[[(8 * HOUR, 18 * HOUR)]] * 2),
        "time_windows[0][0] is (28800, 64800), in 1970: expected Unix timestamps (seconds since "
        "1970-01-01 UTC), not seconds of the day; add the day's midnight as a timestamp",
        lambda inputs: ambling_heron.solve(**inputs).start_time == 8 * HOUR,
        lambda: True,
    ),
    # Done 05:00-05:30 inside its first window, but late against the last one, which ends 01:00.
    (
        {
            "distance_matrix": [[0]],
            "duration_matrix": [[0]],
            "job_durations": [1800],
            "time_windows": [[(at(5), at(6)), (at(0), at(1))]],
        },
        f"time_windows[0] is not in time order: window 1 ({at(0)}, {at(1)}) comes before window 0 "
        f"({at(5)}, {at(6)}); solve() takes them in the given order and counts lateness against the last "
        "one: sort them",
        lambda inputs: lateness(**inputs) == 4.5 * HOUR,
        lambda: (
            lateness(
                distance_matrix=[[0]],
                duration_matrix=[[0]],
                job_durations=[1800],
                time_windows=[[(at(0), at(1)), (at(5), at(6))]],
            )
            == 0
        ),
    ),
    (
        {"distance_matrix": SQUARE2, "duration_matrix": TRAVEL, "job_durations": [HOUR, HOUR]},
        "duration_matrix and job_durations given without time_windows: a schedule needs duration_matrix, "
        "job_durations and time_windows, so solve() ignores them",
        lambda inputs: ambling_heron.solve(**inputs).lateness is None,
        lambda: True,
    ),
    (
        {"distance_matrix": SQUARE2, "operation_times": (8 * HOUR, 17 * HOUR)},
        "operation_times given without duration_matrix and job_durations and time_windows: a schedule "
        "needs duration_matrix, job_durations and time_windows, so solve() ignores them",
        lambda inputs: ambling_heron.solve(**inputs).schedule is None,
        lambda: True,
    ),
    (
        {"distance_matrix": [[0, 1, 9], [1, 0, 1], [1, 9, 0]], "time_limit": 0},
        "time_limit=0 has passed before the first descent: the result is the starting route 0 ... n-1, "
        "unimproved; leave time_limit out for one descent",
        lambda inputs: ambling_heron.solve(**inputs).route == [0, 1, 2],
        lambda: ambling_heron.solve([[0, 1, 9], [1, 0, 1], [1, 9, 0]]).distance < 11,
    ),
    (
        timed(operation_times=(0, 90000)),
        "operation_times is (0, 90000): read modulo one day that is 00:00:00-01:00:00",
        lambda inputs: ambling_heron.solve(**inputs).waiting_time > 20 * HOUR,
        lambda: True,
    ),
]


@pytest.mark.parametrize("inputs, message, as_solved, as_meant", WARNINGS)
def test_check_warns_of_what_solve_takes_silently(inputs, message, as_solved, as_meant):
    with pytest.warns(InputWarning) as caught:
        check_inputs(**inputs)
    assert [str(warning.message) for warning in caught] == [message]
    assert as_solved(inputs)
    assert as_meant()


@pytest.mark.parametrize(
    "inputs",
    [
        timed(),
        timed(operation_times=(8 * HOUR, 17 * HOUR)),
        timed(operation_times=(0, 86400)),
        {"distance_matrix": ((0, 1), (1, 0)), "time_limit": 1},
    ],
)
def test_inputs_that_mean_what_they_say_pass_quietly(inputs):
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        check_inputs(**inputs)
    ambling_heron.solve(**inputs)


def test_numpy_arrays_are_checked_like_lists():
    np = pytest.importorskip("numpy")
    check_inputs(
        np.array(SQUARE2, dtype=np.uint16), np.array(TRAVEL), np.array([HOUR, HOUR]), [DAY, DAY]
    )
    with pytest.raises(TypeError) as excinfo:
        check_inputs(np.array([[0.0, 1.5], [1.5, 0.0]]))
    assert str(excinfo.value) == (
        "distance_matrix[0][0] is np.float64(0.0) (float64): expected a whole "
        "number; round float arrays with np.rint(a).astype(np.int64)"
    )
    with pytest.raises(TypeError) as excinfo:
        check_inputs(SQUARE2, TRAVEL, [HOUR, HOUR], np.array([[[at(8), at(18)]]] * 2))
    assert (
        str(excinfo.value) == "time_windows[0][0] is of type ndarray: expected a (start, end) tuple"
    )
