"""Property tests: arbitrary Python values never crash solve(), and every result is consistent."""

import re

from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st
from instances import MONDAY, tour_distance

from ambling_heron import solve

NAMES = [
    "distance_matrix",
    "duration_matrix",
    "job_durations",
    "time_windows",
    "operation_times",
    "time_limit",
]

INTERNAL_MESSAGES = re.compile(
    r"index out of bounds: the len is \d+ but the index is \d+"
    r"|assertion failed: (start <= end|daily_start < daily_end)"
    r"|duration seconds out of bounds: -?\d+"
    r"|a value was missing: the date of timestamp -?\d+ is outside the supported range"
    r"|adding a duration to a date-time overflowed"
    r"|adding two durations overflowed"
    r"|the route's distance overflowed: its legs sum past 2\^64 - 1"
)


class Raised(Exception):
    """What the hostile objects below raise; it must come out of solve() unchanged."""


class BadIndex:
    def __init__(self, result):
        self.result = result

    def __index__(self):
        if isinstance(self.result, Exception):
            raise self.result
        return self.result


class BadIterable:
    """A sequence whose __len__ raises or lies and whose iteration raises part-way."""

    def __init__(self, items, length, fail_at):
        self.items, self.length, self.fail_at = items, length, fail_at

    def __len__(self):
        if self.length is None:
            raise Raised("len")
        return self.length

    def __getitem__(self, index):
        if index == self.fail_at:
            raise Raised("item")
        return self.items[index]


def hostile(children):
    return st.one_of(
        st.builds(
            BadIndex,
            st.one_of(
                st.integers(),
                st.text(max_size=2),
                st.just(Raised("index")),
                st.just(TypeError("bad index")),
            ),
        ),
        st.builds(
            BadIterable,
            st.lists(children, max_size=3),
            st.one_of(st.none(), st.integers(0, 10**12)),
            st.integers(0, 3),
        ),
    )


leaves = st.one_of(
    st.integers(min_value=-(2**70), max_value=2**70),
    st.integers(min_value=0, max_value=50),
    st.booleans(),
    st.floats(allow_nan=True),
    st.text(max_size=3),
    st.binary(max_size=3),
    st.none(),
)

values = st.recursive(
    leaves,
    lambda children: st.one_of(
        st.lists(children, max_size=4),
        st.tuples(children, children),
        st.lists(children, max_size=3).map(tuple),
        hostile(children),
    ),
    max_leaves=25,
)

# A time limit that is a valid number of seconds would make the call run that long.
time_limits = st.one_of(
    st.none(),
    values.filter(lambda v: not (isinstance(v, int) and 0 < v < 2**63)),
)


def check_failure(error, internal_error):
    if isinstance(error, internal_error):
        assert error.args == (str(error),)
        assert INTERNAL_MESSAGES.fullmatch(str(error)), str(error)
    elif isinstance(error, Raised):
        pass  # raised by a hostile object and passed through
    elif type(error) is TypeError:
        message = str(error)
        assert message.startswith(tuple(f"argument '{name}': " for name in NAMES)), message
    elif type(error) is ValueError:
        assert re.fullmatch(r"expected tuple of length 2, but got tuple of length \d+", str(error))
    elif type(error) is OverflowError:
        pass
    else:
        raise AssertionError(f"unexpected {type(error).__name__}: {error}")


@settings(max_examples=400, deadline=None, suppress_health_check=list(HealthCheck))
@given(
    distance=values,
    durations=st.one_of(st.none(), values),
    jobs=st.one_of(st.none(), values),
    windows=st.one_of(st.none(), values),
    hours=st.one_of(st.none(), values),
    limit=time_limits,
)
def test_arbitrary_values_raise_only_the_specified_exceptions(
    internal_error, distance, durations, jobs, windows, hours, limit
):
    try:
        result = solve(distance, durations, jobs, windows, hours, limit)
    except BaseException as error:  # noqa: B036 - the internal error derives from BaseException
        check_failure(error, internal_error)
    else:
        assert sorted(result.route) == list(range(len(result.route)))


@st.composite
def instances(draw):
    """Valid instances of up to 30 locations, with or without time inputs and hours."""
    n = draw(st.integers(1, 30))
    entry = st.integers(0, 10_000)
    matrix = draw(st.lists(st.lists(entry, min_size=n, max_size=n), min_size=n, max_size=n))
    if not draw(st.booleans()):
        return {"distance_matrix": matrix}
    durations = draw(
        st.lists(st.lists(st.integers(0, 7200), min_size=n, max_size=n), min_size=n, max_size=n)
    )
    jobs = draw(st.lists(st.integers(0, 7200), min_size=n, max_size=n))
    window = st.tuples(st.integers(0, 5 * 86_400), st.integers(0, 8 * 3600)).map(
        lambda p: (MONDAY + p[0], MONDAY + p[0] + p[1])
    )
    windows = draw(st.lists(st.lists(window, min_size=1, max_size=3), min_size=n, max_size=n))
    inputs = {
        "distance_matrix": matrix,
        "duration_matrix": durations,
        "job_durations": jobs,
        "time_windows": windows,
    }
    if draw(st.booleans()):
        opens = draw(st.integers(0, 12)) * 3600
        inputs["operation_times"] = (opens, opens + draw(st.integers(1, 11)) * 3600)
    return inputs


@settings(max_examples=150, deadline=None, suppress_health_check=list(HealthCheck))
@given(inputs=instances())
def test_results_are_consistent(inputs):
    result = solve(**inputs)
    again = solve(**inputs)
    n = len(inputs["distance_matrix"])
    assert sorted(result.route) == list(range(n))
    assert result.distance == tour_distance(inputs["distance_matrix"], result.route)
    assert result.iterations == 1
    assert (again.route, again.distance, again.lateness, again.end_time) == (
        result.route,
        result.distance,
        result.lateness,
        result.end_time,
    )
    if "time_windows" not in inputs:
        assert result.schedule is None
        return
    assert result.duration == result.working_time + result.waiting_time + result.traveling_time
    assert result.start_time == inputs["time_windows"][result.route[0]][0][0]
    events = result.schedule
    sums = {"PyEvent_Work": 0, "PyEvent_Wait": 0, "PyEvent_Travel": 0}
    at = result.start_time
    previous = None
    for ev in events:
        start, end = ev._0.window
        assert start == at and end > start
        kind = type(ev).__name__
        assert not (kind == "PyEvent_Wait" and previous == "PyEvent_Wait")
        sums[kind] += end - start
        at, previous = end, kind
    assert at == result.end_time
    assert sums["PyEvent_Work"] == result.working_time
    assert sums["PyEvent_Wait"] == result.waiting_time
    assert sums["PyEvent_Travel"] == result.traveling_time
    work_order = []
    for ev in events:
        if type(ev).__name__ == "PyEvent_Work" and (
            not work_order or work_order[-1] != ev._0.location
        ):
            work_order.append(ev._0.location)
    assert work_order == [k for k in result.route if inputs["job_durations"][k] > 0]
