"""Lists of ints read in one loop: exactly the outcome of the item path.

An exact list whose items are exact ints is read without the item path's calls; a list subclass,
and a tuple always take the item path, so each gives the reference outcome for the
same values: the same result, or the same exception and message. numpy arrays of every integer
dtype must agree with both wherever their values fit.
"""

import random

import pytest
from instances import HOUR, at

from ambling_heron import solve

np = pytest.importorskip("numpy")


class Row(list):
    """Iterates as a list does, through the item path."""


class Index:
    """An int that is not one: the fast loop stops at it and the item path goes on."""

    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


def outcome(call):
    try:
        result = call()
    except BaseException as error:  # noqa: B036 - the internal error derives from BaseException
        return type(error).__name__, str(error)
    return tuple(result.route), result.distance, result.lateness, result.duration


def matrix(n, seed, high=1000):
    rng = random.Random(seed)
    return [[0 if a == b else rng.randint(1, high) for b in range(n)] for a in range(n)]


def shapes(rows):
    """The same rows as the fast path reads them and as the item path does."""
    return {
        "lists": [list(row) for row in rows],
        "list subclasses": Row(Row(row) for row in rows),
        "tuples": tuple(tuple(row) for row in rows),
    }


def with_entry(rows, row, column, value):
    rows = [list(r) for r in rows]
    rows[row][column] = value
    return rows


BIG = 2**30 + 7  # two digits of a CPython int: another branch of the conversion
MATRICES = {
    "small ints": matrix(9, 1),
    "ints of two digits and more": [[v * BIG for v in row] for row in matrix(7, 2, 50)],
    "an Index mid-row": with_entry(matrix(8, 3), 4, 5, Index(17)),
    "a bool mid-row": with_entry(matrix(8, 4), 2, 6, True),
    "a numpy int mid-row": with_entry(matrix(8, 5), 6, 1, np.int64(12)),
    "negative after exact ints": with_entry(matrix(8, 6), 5, 6, -3),
    "2^64 after exact ints": with_entry(matrix(8, 7), 1, 7, 2**64),
    "2^64 - 1": with_entry(matrix(5, 8), 3, 2, 2**64 - 1),
    "a float mid-row": with_entry(matrix(6, 9), 2, 3, 2.5),
    "a str mid-row": with_entry(matrix(6, 10), 4, 1, "7"),
    "None mid-row": with_entry(matrix(6, 11), 0, 4, None),
    "an Index then a negative": with_entry(with_entry(matrix(6, 12), 3, 1, Index(4)), 3, 4, -1),
    "an empty row": [[], [1, 0]],
    "empty rows first and last": [[], [0, 1, 2], [1, 0, 3], []],
    "a row longer than the others": [[0, 4, 2, 9, 9, 9], [3, 0, 5], [1, 6, 0]],
    "a short row mid-matrix": [[0, 4, 2], [3], [1, 6, 0]],
}


@pytest.mark.parametrize("name", MATRICES)
def test_distance_rows_of_every_shape_agree(name):
    outcomes = {
        shape: outcome(lambda rows=rows: solve(rows))
        for shape, rows in shapes(MATRICES[name]).items()
    }
    assert len(set(outcomes.values())) == 1, outcomes


@pytest.mark.parametrize(
    "dtype", ["int8", "uint8", "int16", "uint16", "int32", "uint32", "int64", "uint64"]
)
def test_numpy_arrays_of_every_integer_dtype_agree_with_lists(dtype):
    rows = matrix(10, 13, high=100)
    jobs = [random.Random(dtype).randint(0, 100) for _ in range(10)]
    windows = [[(at(8), at(8) + k * HOUR)] for k in range(1, 11)]
    lists = outcome(lambda: solve(rows, rows, jobs, windows))
    arrays = outcome(
        lambda: solve(
            np.array(rows, dtype=dtype),
            np.array(rows, dtype=dtype),
            np.array(jobs, dtype=dtype),
            windows,
        )
    )
    assert lists == arrays
    assert lists == outcome(lambda: solve(Row(rows), tuple(rows), tuple(jobs), windows))


def mutating_row():
    """A row whose Index empties it when converted: the item path must see the shorter list."""
    row = [0, 3, 1, 4]

    class Clears(Index):
        def __index__(self):
            del row[3:]
            return 5

    row.insert(3, Clears(5))
    return row


@pytest.mark.parametrize(
    "kwargs",
    [
        # A duration past the range of seconds, after entries in range: the first one fails.
        {"duration_matrix": "late entry", "job_durations": [1, 2, 3]},
        {"duration_matrix": "fits", "job_durations": [1, 2**63 + 5]},
        {"duration_matrix": "fits", "job_durations": [1, 2, Index(2**63 + 9)]},
    ],
)
def test_time_inputs_of_every_shape_fail_alike(kwargs):
    durations = [[0, 5, 7], [5, 0, 2], [7, 2, 0]]
    if kwargs["duration_matrix"] == "late entry":
        durations = with_entry(durations, 2, 1, 2**63 + 1)
        durations[2][2] = 2**63 + 2
    windows = [[(at(8), at(17))]] * 3
    distances = [[0, 1, 2], [1, 0, 1], [2, 1, 0]]
    outcomes = {
        shape: outcome(
            lambda rows=rows, jobs=jobs: solve(distances, rows, jobs, windows, time_limit=0)
        )
        for (shape, rows), jobs in zip(
            shapes(durations).items(),
            [
                list(kwargs["job_durations"]),
                Row(kwargs["job_durations"]),
                tuple(kwargs["job_durations"]),
            ],
            strict=True,
        )
    }
    assert len(set(outcomes.values())) == 1, outcomes
    assert "out of bounds" in next(iter(outcomes.values()))[1]


def test_a_row_changed_while_it_is_read_is_read_as_it_changes():
    exact = outcome(lambda: solve([mutating_row(), [3, 0, 1, 1], [1, 1, 0, 1], [4, 1, 1, 0]]))
    subclass = outcome(
        lambda: solve([Row(mutating_row()), [3, 0, 1, 1], [1, 1, 0, 1], [4, 1, 1, 0]])
    )
    assert exact == subclass


ROW_KINDS = {
    "list": list,
    "tuple": tuple,
    "list subclass": Row,
    "int64 array": lambda row: np.array(row, dtype=np.int64),
    "uint8 array": lambda row: np.array(row, dtype=np.uint8),
}


@pytest.mark.parametrize("aliased", [False, True])
@pytest.mark.parametrize("first", range(len(ROW_KINDS)))
def test_rows_of_mixed_kinds_land_in_their_rows(first, aliased):
    # Each row of one matrix a kind of its own, so that rows read by every path follow one
    # another in the same block; aliased gives one row object several times.
    rows = matrix(11, first, high=200)
    if aliased:
        rows[4] = rows[7] = rows[9] = rows[1]
    kinds = list(ROW_KINDS.values())
    mixed = [kinds[(first + k) % len(kinds)](row) for k, row in enumerate(rows)]
    if aliased:
        mixed[4] = mixed[7] = mixed[9] = mixed[1]
    assert outcome(lambda: solve(mixed)) == outcome(lambda: solve([list(r) for r in rows]))


def growing_rows(wrap):
    """Rows whose first row's Index lengthens the last row past what the lengths told at first."""
    last = [4, 1, 1]

    class Grows(Index):
        def __index__(self):
            last.extend(range(5000))
            return self.value

    return [wrap([0, Grows(3), 1, 4]), wrap([3, 0, 1, 1]), wrap([1, 1, 0, 1]), last]


def test_a_row_that_grows_before_it_is_read_is_read_whole():
    exact = outcome(lambda: solve(growing_rows(list)))
    assert exact == outcome(lambda: solve(growing_rows(Row)))
    assert exact == outcome(lambda: solve([[0, 3, 1, 4], [3, 0, 1, 1], [1, 1, 0, 1], [4, 1, 1, 0]]))


@pytest.mark.parametrize("given_as", ["tuples", "lists", "int64 array", "rows of arrays"])
def test_a_matrix_past_the_reservation_allowance_keeps_its_rows(given_as):
    # 1,100 rows of 1,100 entries hold more than the 8 MiB that lengths may reserve ahead.
    n = 1100
    rows = [[(a * 7 + b * 3) % 1000 for b in range(n)] for a in range(n)]
    given = {
        "tuples": lambda: tuple(tuple(row) for row in rows),
        "lists": lambda: rows,
        "int64 array": lambda: np.array(rows, dtype=np.int64),
        "rows of arrays": lambda: [np.array(row, dtype=np.int64) for row in rows],
    }[given_as]()
    # The identity route reads entry k + 1 of every row k, the last row's entry 0.
    assert solve(given, time_limit=0).distance == sum(rows[k][(k + 1) % n] for k in range(n))
