"""check_inputs: every message names the argument and place; each case is also given to solve(),
which shows what the check spares the caller."""

import warnings

import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st
from instances import HOUR, at

import ambling_heron
from ambling_heron_tools import InputWarning, InternalError, check_inputs
from ambling_heron_tools.inputs import INSTANT_MAX, INSTANT_MIN, MAX_SECONDS, NAMES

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


class OddLength(list):
    """A list whose __len__ says what it likes: solve() iterates it and reads no length."""

    def __init__(self, items, length):
        super().__init__(items)
        self.length = length

    def __len__(self):
        return self.length


class OddTuple(tuple):
    """A pair whose __len__ says 5: solve() reads a tuple's own two items."""

    def __len__(self):
        return 5


class BadIteration(list):
    def __iter__(self):
        raise LookupError("no rows today")


class BadIndex:
    def __index__(self):
        raise LookupError("no number today")


class FakeFrame:
    """What a pandas DataFrame has: iterating it gives its column labels."""

    columns = [0, 1]
    iloc = None

    def __init__(self, rows):
        self.rows = rows

    def __iter__(self):
        return iter(self.columns)

    def __getitem__(self, label):
        return [row[label] for row in self.rows]

    def to_numpy(self):
        return self.rows


class FakeSeries:
    """What a pandas Series has: iterating it gives its values."""

    iloc = None
    dtype = "int64"

    def __init__(self, values):
        self.values = values

    def __iter__(self):
        return iter(self.values)

    def __getitem__(self, position):
        return self.values[position]

    def to_numpy(self):
        return list(self.values)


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
    # The module's ranges: instants within about 262,000 years, tours within 64 bits, schedules
    # that stay within the instants.
    (
        timed(time_windows=[DAY, [(0, 2**63 - 1)]]),
        ValueError,
        f"time_windows[1][0][1] is 9223372036854775807: expected a Unix timestamp from "
        f"{INSTANT_MIN} to {INSTANT_MAX} (the years -262143 to 262142)",
        (
            InternalError,
            "a value was missing: the date of timestamp 9223372036854775807 is outside the "
            "supported range",
        ),
    ),
    (
        {"distance_matrix": [[0, 2**63], [2**63, 0]]},
        ValueError,
        "distance_matrix: every tour sums to at least 18446744073709551616, past 2**64 - 1, which "
        "solve() fails on; use smaller values (for a missing road, a value a few times the "
        "largest real leg)",
        (InternalError, "the route's distance overflowed: its legs sum past 2^64 - 1"),
    ),
    # The job alone runs 285 million years past the first window.
    (
        timed(job_durations=[HOUR, 9 * 10**15]),
        ValueError,
        f"job_durations and duration_matrix: every schedule ends at least {9 * 10**15 + HOUR + 1200} s "
        f"after the earliest first window ({at(8)}), past the module's last instant {INSTANT_MAX} "
        "(the year 262142), which solve() fails on",
        (InternalError, "adding a duration to a date-time overflowed"),
    ),
    # Read as a signed number, 2**64 - MAX_SECONDS - 1 is just below the duration range.
    (
        timed(job_durations=[HOUR, 2**64 - MAX_SECONDS - 1]),
        ValueError,
        f"job_durations[1] is {2**64 - MAX_SECONDS - 1}, which solve() reads as "
        f"{-MAX_SECONDS - 1} seconds: expected at most {MAX_SECONDS} seconds",
        (InternalError, f"duration seconds out of bounds: {-MAX_SECONDS - 1}"),
    ),
    # Exceptions of the inputs' own, named where they arose.
    (
        {"distance_matrix": BadIteration([[0]])},
        ValueError,
        "distance_matrix: iterating it raised LookupError: no rows today",
        (LookupError, None),
    ),
    (
        {"distance_matrix": [[0, BadIndex()], [1, 0]]},
        ValueError,
        "distance_matrix[0][1]: its __index__ raised LookupError: no number today",
        (LookupError, None),
    ),
    (
        {"distance_matrix": FakeFrame([[0, 1], [1, 0]])},
        TypeError,
        "distance_matrix is a pandas DataFrame, whose iteration gives its column labels, not its "
        "rows: pass distance_matrix.to_numpy() (after df.round().astype('int64') for floats)",
        (TypeError, "argument 'distance_matrix': 'int' object cannot be converted to 'Sequence'"),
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
    # 08:00-18:00 in minutes is open ten minutes a day, 00:08-00:18.
    (
        timed(operation_times=(480, 1080)),
        "operation_times is (480, 1080): these look like minutes; expected seconds after "
        "midnight, e.g. (480 * 60, 1080 * 60)",
        lambda inputs: lateness(**inputs) > 0,
        lambda: lateness(**timed(operation_times=(480 * 60, 1080 * 60))) == 0,
    ),
    (
        {
            "distance_matrix": [[0, 2, 3], [2, 0, 2], [3, 2, 0]],
            "duration_matrix": [[0, 20, 30], [20, 0, 25], [30, 25, 0]],
            "job_durations": [1, 30, 30],
            "time_windows": [DAY] * 3,
        },
        "job_durations and duration_matrix are all short: the longest job is 30 s and the longest "
        "leg 30 s; if these are minutes, multiply them by 60 (solve() reads seconds)",
        lambda inputs: ambling_heron.solve(**inputs).duration < 200,
        lambda: True,
    ),
    # 2**62 for a missing road: a tour through four of them passes 2**64 - 1, the best does not.
    (
        {
            "distance_matrix": [
                [0, 1, 2**62, 1],
                [1, 0, 1, 2**62],
                [2**62, 1, 0, 1],
                [1, 2**62, 1, 0],
            ]
        },
        f"distance_matrix: tours through the largest legs sum to as much as {2**64}, past "
        "2**64 - 1; solve() may fail (it does when the best tour it finds sums past it); for a "
        "missing road use a value a few times the largest real leg",
        lambda inputs: ambling_heron.solve(**inputs).distance == 4,
        lambda: True,
    ),
    (
        timed(job_durations=[HOUR, 2**64 - 1]),
        "job_durations[1] is 18446744073709551615, which solve() reads as -1 s: values of 2**63 "
        "and above read as negative seconds, and a negative duration does nothing",
        lambda inputs: ambling_heron.solve(**inputs).working_time == HOUR,
        lambda: True,
    ),
    (
        {"distance_matrix": [[0, 1, 9], [1, 0, 1], [1, 9, 0]], "time_limit": 2**64 - 1},
        "time_limit=18446744073709551615 has passed before the first descent: the result is the "
        "starting route 0 ... n-1, unimproved; leave time_limit out for one descent",
        lambda inputs: ambling_heron.solve(**inputs).iterations == 0,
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
        # Lengths that solve() never reads, and entries it never reads (the last diagonal).
        {"distance_matrix": OddLength([OddLength([0, 1], 2**62), [1, 0]], -1)},
        timed(time_windows=[DAY, OddLength([OddTuple(DAY[0])], 2**62)]),
        {"distance_matrix": [[0, 1], [1]]},
        timed(job_durations=FakeSeries([HOUR, HOUR])),
        # The day's last instant of the module, and a window that ends in 9999.
        timed(time_windows=[[(at(8), 253_402_300_799)], [(at(8), at(18))]]),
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


# Values at and around every bound of the module: the duration range and its signed reading,
# the instants' range, 64 bits.
EDGES = [
    0,
    1,
    MAX_SECONDS,
    MAX_SECONDS + 1,
    9 * 10**15,
    INSTANT_MAX,
    INSTANT_MAX + 1,
    2**62,
    2**63 - 1,
    2**63,
    2**64 - MAX_SECONDS,
    2**64 - MAX_SECONDS - 1,
    2**64 + INSTANT_MIN,
    2**64 + INSTANT_MIN - 1,
    2**64 - 1,
]
HOURS = [
    (8 * HOUR, 17 * HOUR),
    (0, 1),
    (0, 86400),
    (0, 90000),
    (79200, 21600),
    (480, 1080),
    (8, 17),
    (5, 2**64 - 1),
    (2**64 - 1, 5),
    (MAX_SECONDS + 1, 5),
]


@st.composite
def instances(draw):
    """solve()'s arguments for one to four locations: a sound instance, then up to three
    changes, each a value at a bound of the module or a list cut short.

    Under operating hours, jobs and legs are either short or long enough to leave the instants
    at once: an action of months cut into open seconds would take millions of pieces.
    """
    n = draw(st.integers(1, 4))
    square = st.lists(
        st.lists(st.integers(0, 1000), min_size=n, max_size=n), min_size=n, max_size=n
    )
    inputs = {"distance_matrix": draw(square)}
    if draw(st.integers(0, 9)):
        inputs["duration_matrix"] = draw(square)
    if draw(st.integers(0, 9)):
        inputs["job_durations"] = draw(st.lists(st.integers(0, 4 * HOUR), min_size=n, max_size=n))
    if draw(st.integers(0, 9)):
        start = st.integers(at(6), at(12))
        windows = st.lists(start.map(lambda t: (t, t + 4 * HOUR)), min_size=1, max_size=2)
        inputs["time_windows"] = draw(st.lists(windows, min_size=n, max_size=n))
    if draw(st.booleans()):
        inputs["operation_times"] = draw(st.sampled_from(HOURS))
    hours = "operation_times" in inputs and inputs["operation_times"][0] != 0
    for _ in range(draw(st.integers(0, 3))):
        name = draw(st.sampled_from(sorted(inputs)))
        value = inputs[name]
        if name == "operation_times":
            continue
        if name == "distance_matrix":
            edge = st.sampled_from(EDGES) | st.sampled_from([-1, 1.5])
        elif name == "time_windows":
            edge = st.sampled_from(EDGES + [253_402_300_799])
        elif hours:
            edge = st.sampled_from([e for e in EDGES if e > 10**14 or e <= 1])
        else:
            edge = st.sampled_from(EDGES)
        if draw(st.integers(0, 4)) == 0:
            # A list cut short: the rows, one row, or one location's windows.
            rows = value if name != "job_durations" else [value]
            row = draw(st.sampled_from(rows)) if rows and draw(st.booleans()) else rows
            if row:
                row.pop(draw(st.integers(0, len(row) - 1)))
            continue
        if name == "job_durations":
            if value:
                value[draw(st.integers(0, len(value) - 1))] = draw(edge)
            continue
        row = draw(st.sampled_from(value)) if value else []
        if not row:
            continue
        k = draw(st.integers(0, len(row) - 1))
        if name == "time_windows":
            window = list(row[k])
            window[draw(st.integers(0, 1))] = draw(edge)
            row[k] = tuple(window)
        else:
            row[k] = draw(edge)
    # Limits that have passed at once keep the search to the identity route: deterministic.
    limit = draw(st.sampled_from([None] * 6 + [0, 2**64 - 1, MAX_SECONDS + 1]))
    if limit is not None:
        inputs["time_limit"] = limit
    return inputs


@settings(
    max_examples=1500,
    deadline=None,
    suppress_health_check=[HealthCheck.too_slow, HealthCheck.data_too_large],
)
@given(instances())
def test_check_fails_exactly_where_solve_fails(inputs):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        try:
            check_inputs(**inputs)
            checked = None
        except (TypeError, ValueError) as error:
            checked = error
    try:
        ambling_heron.solve(**inputs)
        solved = None
    except (InternalError, TypeError, ValueError, OverflowError) as error:
        solved = error
    if checked is not None:
        assert str(checked).startswith(NAMES), checked
        assert solved is not None, f"the check refused what solve() takes: {checked}"
    elif solved is not None:
        # Only a warning that solve() may fail, depending on the route, allows a failure.
        risks = [str(w.message) for w in caught if "solve() may fail" in str(w.message)]
        assert risks, f"the check passed what solve() fails on: {type(solved).__name__}: {solved}"
