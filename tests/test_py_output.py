"""The result class PyOutput."""

import pytest
from instances import SQUARE, TWO_STOPS

from ambling_heron import PyOutput, solve

PROPERTIES = [
    "distance",
    "route",
    "lateness",
    "duration",
    "working_time",
    "waiting_time",
    "traveling_time",
    "start_time",
    "end_time",
    "iterations",
    "time_taken_microseconds",
    "schedule",
]


def test_class_surface():
    assert PyOutput.__module__ == "builtins"
    assert PyOutput.__qualname__ == PyOutput.__name__ == "PyOutput"
    assert PyOutput.__bases__ == (object,)
    assert PyOutput.__doc__ is None
    own = [
        name
        for name, value in vars(PyOutput).items()
        if isinstance(value, property) or type(value).__name__ == "getset_descriptor"
    ]
    assert own == PROPERTIES
    for name in PROPERTIES:
        assert getattr(PyOutput, name).__doc__ == ""
    assert PyOutput.__repr__ is object.__repr__
    assert PyOutput.__eq__ is object.__eq__
    assert PyOutput.__hash__ is object.__hash__


@pytest.mark.parametrize("args, kwargs", [((), {}), ((1, 2), {}), ((), {"route": []})])
def test_no_constructor(args, kwargs):
    with pytest.raises(TypeError) as excinfo:
        PyOutput(*args, **kwargs)
    assert str(excinfo.value) == "No constructor defined for PyOutput"


def test_not_subclassable():
    with pytest.raises(TypeError):
        type("Sub", (PyOutput,), {})


def test_read_only_without_instance_dict_or_weakrefs():
    import weakref

    result = solve(SQUARE)
    for name in PROPERTIES + ["anything"]:
        with pytest.raises(AttributeError):
            setattr(result, name, 0)
    assert not hasattr(result, "__dict__")
    with pytest.raises(TypeError):
        weakref.ref(result)


def test_route_is_a_fresh_list_on_every_read():
    result = solve(SQUARE)
    first = result.route
    second = result.route
    assert first == second and first is not second
    first.append(99)
    assert result.route == second


def test_time_figures_are_ints_with_time_inputs():
    result = solve(**TWO_STOPS)
    for name in PROPERTIES[:-1]:
        if name == "route":
            continue
        assert type(getattr(result, name)) is int, name
    assert result.start_time < result.end_time
    assert result.duration == result.end_time - result.start_time


@pytest.mark.parametrize(
    "change",
    [
        # An object made by object.__new__ would have no C++ record behind its properties.
        lambda: setattr(PyOutput, "__new__", staticmethod(lambda cls: object.__new__(cls))),
        lambda: setattr(PyOutput, "distance", property(lambda self: 0)),
        lambda: delattr(PyOutput, "route"),
    ],
    ids=["__new__", "property", "delete"],
)
def test_class_cannot_be_changed(change):
    with pytest.raises(TypeError):
        change()
    with pytest.raises(TypeError):
        PyOutput()
    assert solve(SQUARE).distance == 4
