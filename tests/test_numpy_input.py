"""numpy arrays as inputs: read from their buffer, with exactly the outcome of item-by-item access.

A subclass of ndarray is converted item by item, so a view of the same data as a subclass gives
the reference outcome for every input below: the same result, or the same exception and message.
"""

import functools
import itertools
import operator
import os
import signal
import sys
import time

import pytest
from conftest import Alarm
from instances import HOUR, at

from ambling_heron import solve

np = pytest.importorskip("numpy")


class ItemByItem(np.ndarray):
    """Takes the item path: only an exact ndarray is read from its buffer."""


def outcome(call):
    try:
        result = call()
    except BaseException as error:  # noqa: B036 - the internal error derives from BaseException
        return type(error).__name__, str(error)
    return result.route, result.distance, result.duration


def reference(value):
    if isinstance(value, list):
        return [reference(row) for row in value]
    return value.view(ItemByItem) if isinstance(value, np.ndarray) else value


def random_array(n, dtype, low=1, high=1000, seed=3):
    values = np.random.default_rng(seed).integers(low, high, size=(n, n), endpoint=True)
    np.fill_diagonal(values, 0)
    return values.astype(dtype)


def with_entry(array, row, column, value):
    array = array.copy()
    array[row, column] = value
    return array


MATRICES = {
    **{
        f"{dtype}": random_array(12, dtype, high=100)
        for dtype in ("int8", "uint8", "int16", "uint16", "int32", "uint32", "int64", "uint64")
    },
    "big endian": random_array(12, ">i8"),
    "uint64 past 2^63": with_entry(random_array(4, "uint64"), 1, 2, 2**64 - 1),
    "negative entry late": with_entry(random_array(12, "int32"), 9, 4, -1),
    "negative entry first": with_entry(random_array(12, "int64"), 0, 0, -(2**63)),
    "float": random_array(12, "float64"),
    "bool": random_array(3, "bool", high=1),
    "object ints": random_array(5, "int64").astype(object),
    "transposed": random_array(12, "int64").T,
    "every other column": random_array(12, "int64")[:, ::2],
    "wider than long": np.zeros((3, 5), dtype="int64"),
    "shorter rows": np.zeros((5, 3), dtype="int64"),
    "one row": np.zeros((1, 1), dtype="uint16"),
    "no rows": np.zeros((0, 4), dtype="int64"),
    "empty rows": np.zeros((4, 0), dtype="int64"),
    "one dimension": np.arange(4),
    "three dimensions": np.zeros((2, 2, 2), dtype="int64"),
    "zero dimensions": np.array(3),
    "list of rows": list(random_array(12, "int64")),
    "list of rows, one negative": list(with_entry(random_array(6, "int16"), 3, 1, -5)),
    "unaligned": np.frombuffer(
        b"\0" + random_array(6, "<i8").tobytes(), dtype="<i8", count=36, offset=1
    ).reshape(6, 6),
}


@pytest.mark.parametrize("name", MATRICES)
def test_a_distance_matrix_converts_as_item_by_item(name):
    matrix = MATRICES[name]
    assert outcome(lambda: solve(matrix)) == outcome(lambda: solve(reference(matrix)))


def timed(n, durations, jobs):
    windows = [[(at(8), at(18))]] * n
    return dict(
        distance_matrix=random_array(n, "int64"),
        duration_matrix=durations,
        job_durations=jobs,
        time_windows=windows,
        operation_times=(7 * HOUR, 19 * HOUR),
    )


TIMED = {
    "durations and jobs": timed(
        8, random_array(8, "uint32", high=3 * HOUR), np.full(8, HOUR, "uint16")
    ),
    "negative job": timed(4, random_array(4, "int64", high=HOUR), np.array([HOUR, -1, HOUR, HOUR])),
    "jobs as a matrix": timed(4, random_array(4, "int64"), np.zeros((4, 1), "int64")),
    "short jobs": timed(4, random_array(4, "int64"), np.zeros(2, "int64")),
}


@pytest.mark.parametrize("name", TIMED)
def test_time_inputs_convert_as_item_by_item(name):
    inputs = TIMED[name]
    assert outcome(lambda: solve(**inputs)) == outcome(
        lambda: solve(**{key: reference(value) for key, value in inputs.items()})
    )


def test_arrays_give_the_result_of_their_lists():
    matrix = random_array(40, "int64")
    assert outcome(lambda: solve(matrix)) == outcome(lambda: solve(matrix.tolist()))


def arming_index(delay):
    """An object whose __index__ arms SIGALRM's timer and gives 1, running no Python code.

    A handler that raises is run by the interpreter at its next look at pending signals; armed
    from Python code it would run there, before the call under test could look for it.
    """
    arm = map(signal.setitimer, [signal.ITIMER_REAL], [delay])
    # setitimer gives a tuple: `not` makes it falsy, so filter passes on to the 1 behind it.
    ones = filter(None, itertools.chain(map(operator.not_, arm), itertools.repeat(1)))
    return type("Arming", (), {"__index__": staticmethod(functools.partial(next, ones))})()


@pytest.mark.skipif(sys.platform == "win32", reason="POSIX signals")
@pytest.mark.parametrize("kind", ["array", "lists"])
def test_a_signal_ends_the_conversion_of_a_large_matrix(alarm, kind):
    # The distance matrix arms the timer; the duration matrix, converted next, takes a while, and
    # a job list that is no sequence fails the call once it is converted. The handler's exception
    # surfaces either way: a look between rows raises it long before the conversion would end.
    if kind == "array" and "libasan" in os.environ.get("LD_PRELOAD", ""):
        # An array's block is reserved whole before its first row, and ASan writes the shadow
        # of all of it there: a cost that no look between rows can shorten.
        pytest.skip("ASan and a block reserved whole")
    durations = np.zeros((3000, 3000), dtype="int64")
    if kind == "lists":
        durations = [[0] * 3000] * 3000
    started = time.perf_counter()
    with pytest.raises(TypeError):
        solve([[1]], duration_matrix=durations, job_durations=0)
    whole = time.perf_counter() - started
    alarm(0)
    started = time.perf_counter()
    with pytest.raises(Alarm):
        solve([[arming_index(1e-4)]], duration_matrix=durations, job_durations=0)
    assert time.perf_counter() - started < whole / 4
