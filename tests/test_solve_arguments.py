"""Binding and conversion of solve()'s arguments."""

import os
import sys

import pytest
from instances import TWO_STOPS

import ambling_heron
from ambling_heron import solve

M = [[0, 1], [1, 0]]


def test_module_surface():
    assert ambling_heron.__all__ == ["solve", "PyOutput"]
    assert solve.__name__ == "solve"
    assert solve.__self__ is ambling_heron
    assert solve.__module__ == "ambling_heron"
    assert solve.__text_signature__ == (
        "(distance_matrix, duration_matrix=None, job_durations=None, time_windows=None, "
        "operation_times=None, time_limit=None)"
    )
    assert solve.__doc__ == "Solving the Traveling Salesman Problem with Time Windows."
    assert not hasattr(ambling_heron, "InternalError")


def test_reinitialising_returns_the_same_module():
    import importlib.util

    spec = importlib.util.find_spec("ambling_heron")
    again = spec.loader.create_module(spec)
    assert again is ambling_heron


@pytest.mark.parametrize(
    "args, kwargs, message",
    [
        ((), {}, "solve() missing 1 required positional argument: 'distance_matrix'"),
        ((M,) + (None,) * 6, {}, "solve() takes from 1 to 6 positional arguments but 7 were given"),
        (
            (M,),
            {"distance_matrix": M},
            "solve() got multiple values for argument 'distance_matrix'",
        ),
        (
            (M, None),
            {"duration_matrix": None},
            "solve() got multiple values for argument 'duration_matrix'",
        ),
        ((M,), {"limit": 5}, "solve() got an unexpected keyword argument 'limit'"),
        (
            (),
            {"time_limit": 1},
            "solve() missing 1 required positional argument: 'distance_matrix'",
        ),
    ],
)
def test_binding_errors(args, kwargs, message):
    with pytest.raises(TypeError) as excinfo:
        solve(*args, **kwargs)
    assert str(excinfo.value) == message


def test_keywords_and_none_mean_absent():
    by_keyword = solve(
        distance_matrix=M,
        duration_matrix=None,
        job_durations=None,
        time_windows=None,
        operation_times=None,
        time_limit=None,
    )
    assert by_keyword.route == solve(M).route == [0, 1]
    assert by_keyword.iterations == 1


@pytest.mark.parametrize(
    "kwargs, message",
    [
        (
            {"distance_matrix": 5},
            "argument 'distance_matrix': 'int' object cannot be converted to 'Sequence'",
        ),
        (
            {"distance_matrix": None},
            "argument 'distance_matrix': 'NoneType' object cannot be converted to 'Sequence'",
        ),
        (
            {"distance_matrix": [5]},
            "argument 'distance_matrix': 'int' object cannot be converted to 'Sequence'",
        ),
        (
            {"distance_matrix": {0: [0]}},
            "argument 'distance_matrix': 'dict' object cannot be converted to 'Sequence'",
        ),
        (
            {"distance_matrix": M, "job_durations": [[1]]},
            "argument 'job_durations': 'list' object cannot be interpreted as an integer",
        ),
        (
            {"distance_matrix": M, "operation_times": [0, 3600]},
            "argument 'operation_times': 'list' object cannot be converted to 'PyTuple'",
        ),
        (
            {"distance_matrix": M, "time_windows": [[[0, 1]]]},
            "argument 'time_windows': 'list' object cannot be converted to 'PyTuple'",
        ),
        (
            {"distance_matrix": M, "time_limit": "5"},
            "argument 'time_limit': 'str' object cannot be interpreted as an integer",
        ),
        (
            {"distance_matrix": [[0, 1.5], [1, 0]]},
            "argument 'distance_matrix': 'float' object cannot be interpreted as an integer",
        ),
    ],
)
def test_conversion_type_errors(kwargs, message):
    with pytest.raises(TypeError) as excinfo:
        solve(**kwargs)
    assert str(excinfo.value) == message


class AnswersQualname(type):
    """A metaclass whose classes answer __qualname__ with what `answer` holds: no str here."""

    answer: object = None

    def __getattribute__(cls, name):
        if name == "__qualname__":
            return AnswersQualname.answer
        return super().__getattribute__(name)


class Odd(metaclass=AnswersQualname):
    pass


def event_work(payload):
    event = type(solve(**TWO_STOPS).schedule[0]).__mro__[1]
    return event.Work(payload)


# Each place that names the type of a value it cannot convert. Messages name the class by its
# own qualified name, whatever its metaclass answers.
@pytest.mark.parametrize(
    "call, message",
    [
        (
            lambda: solve(Odd()),
            "argument 'distance_matrix': 'Odd' object cannot be converted to 'Sequence'",
        ),
        (
            lambda: solve(M, time_windows=[[Odd()]]),
            "argument 'time_windows': 'Odd' object cannot be converted to 'PyTuple'",
        ),
        (
            lambda: solve(M, operation_times=Odd()),
            "argument 'operation_times': 'Odd' object cannot be converted to 'PyTuple'",
        ),
        (lambda: event_work(Odd()), "argument '_0': 'Odd' object cannot be converted to 'PyWork'"),
    ],
    ids=["sequence", "window", "hours", "event payload"],
)
@pytest.mark.parametrize("answer", [42, None, b"Odd"])
def test_a_qualname_that_is_no_str_still_names_the_class(monkeypatch, call, message, answer):
    monkeypatch.setattr(AnswersQualname, "answer", answer)
    assert Odd.__qualname__ == answer
    with pytest.raises(TypeError) as excinfo:
        call()
    assert str(excinfo.value) == message


@pytest.mark.parametrize("value", ["abc", ["abc"], [[0, 1], "ab"]])
def test_str_is_refused_at_every_level(value):
    with pytest.raises(TypeError) as excinfo:
        solve(value)
    assert (
        str(excinfo.value)
        == "argument 'distance_matrix': cannot extract a 'str' as a vector of values"
    )


def test_str_subclass_is_refused():
    class Name(str):
        pass

    with pytest.raises(TypeError, match="^argument 'distance_matrix': cannot extract a 'str'"):
        solve(Name("ab"))


@pytest.mark.parametrize(
    "kwargs",
    [
        {"distance_matrix": [[0, -1], [1, 0]]},
        {"distance_matrix": [[0, 2**64], [1, 0]]},
        {"distance_matrix": M, "time_limit": -1},
        {"distance_matrix": M, "operation_times": (0, -5)},
    ],
)
def test_out_of_range_integers_raise_overflow_error_without_prefix(kwargs):
    with pytest.raises(OverflowError) as excinfo:
        solve(**kwargs)
    assert not str(excinfo.value).startswith("argument")


def test_pair_of_wrong_length_is_a_value_error():
    with pytest.raises(ValueError) as excinfo:
        solve(M, operation_times=(0, 1, 2))
    assert str(excinfo.value) == "expected tuple of length 2, but got tuple of length 3"
    with pytest.raises(ValueError) as excinfo:
        solve(M, time_windows=[[(1,)]])
    assert str(excinfo.value) == "expected tuple of length 2, but got tuple of length 1"


def test_sequences_of_any_kind_and_index_objects_are_accepted():
    class Index:
        def __init__(self, value):
            self.value = value

        def __index__(self):
            return self.value

    class Pair(tuple):
        pass

    assert solve(((0, 1), (1, 0))).distance == 2
    assert solve([range(0, 2), range(1, -1, -1)]).distance == 2
    assert solve([[0, Index(3)], [Index(4), True]]).distance == 7
    result = solve(M, [[0, 1], [1, 0]], [1, 1], [[Pair((0, 10))], [(0, 10)]], Pair((0, 86400)))
    assert result.lateness == 0


def test_first_bad_argument_in_parameter_order_is_reported():
    with pytest.raises(TypeError, match="^argument 'duration_matrix': "):
        solve(M, duration_matrix=5, job_durations=5, time_limit="x")
    # time_limit is converted last, so a bad distance row is found first even when given later.
    with pytest.raises(OverflowError):
        solve([[0, -1]], time_limit="x")


def test_non_type_errors_from_iteration_pass_through():
    class Exploding:
        def __len__(self):
            return 2

        def __getitem__(self, index):
            if index == 1:
                raise KeyError("boom")
            return [0, 1]

    with pytest.raises(KeyError):
        solve(Exploding())


def test_type_error_keeps_the_cause_of_the_replaced_error():
    class BadIndex:
        def __index__(self):
            try:
                raise LookupError("inner")
            except LookupError as inner:
                raise TypeError("no index") from inner

    with pytest.raises(TypeError) as excinfo:
        solve([[0, BadIndex()]])
    assert str(excinfo.value) == "argument 'distance_matrix': no index"
    assert isinstance(excinfo.value.__cause__, LookupError)


def test_lying_or_failing_len_only_sizes_the_result():
    class Lies:
        def __init__(self, rows, length):
            self.rows = rows
            self.length = length

        def __len__(self):
            if self.length is None:
                raise RuntimeError("no length")
            return self.length

        def __getitem__(self, index):
            return self.rows[index]

    assert solve(Lies([[0, 1], [1, 0]], 10**12)).distance == 2
    assert solve(Lies([[0, 1], [1, 0]], None)).distance == 2


ADDRESS_SPACE = """
    import resource
    from ambling_heron import solve
    with open("/proc/self/status") as status:
        used = next(int(line.split()[1]) * 1024 for line in status if line.startswith("VmSize:"))
    limit = used + 2**30
    resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
    try:
        solve(*arguments)
    except TypeError:
        print("TypeError")
"""

LARGE_MATRICES = {
    # 2,000 rows that claim 2^40 entries each: reserving up to a cap per row took 8 MB a row,
    # 16 GB in all, where the rows hold 32 MB. It fails once the distance matrix is converted.
    "lengths that lie": """
        class Row(list):
            def __len__(self):
                return 2**40
        arguments = [Row([1] * 2000) for _ in range(2000)], 0
    """,
    # One row of a million entries given 2,000 times: 16 GB if every row counted as held,
    # where converting the first one meets the str.
    "one row given many times": """
        row = [0] * 1_000_000 + ["x"]
        arguments = ([row] * 2000,)
    """,
}


@pytest.mark.skipif(not sys.platform.startswith("linux"), reason="/proc and RLIMIT_AS")
@pytest.mark.skipif("asan" in os.environ.get("LD_PRELOAD", ""), reason="ASan maps terabytes")
@pytest.mark.parametrize("matrix", LARGE_MATRICES)
def test_reservations_stay_within_what_the_rows_hold(matrix):
    # A gigabyte of address space is ample for what the rows really hold.
    import subprocess
    import textwrap

    code = textwrap.dedent(LARGE_MATRICES[matrix]) + textwrap.dedent(ADDRESS_SPACE)
    done = subprocess.run(
        [sys.executable, "-c", code],
        capture_output=True,
        text=True,
        timeout=120,
    )
    assert done.stdout.strip() == "TypeError", done.stderr


def test_sub_interpreters_are_refused():
    import subprocess

    pytest.importorskip("_testcapi")
    code = (
        "import _testcapi, ambling_heron\n"
        "print(_testcapi.run_in_subinterp('import ambling_heron'))\n"
        "print(ambling_heron.solve([[0]]).route)\n"
    )
    completed = subprocess.run(
        [sys.executable, "-c", code], capture_output=True, text=True, timeout=60
    )
    assert completed.stdout.split() == ["-1", "[0]"]  # refused there, still usable here
    assert "ImportError: ambling_heron does not support sub-interpreters" in completed.stderr
