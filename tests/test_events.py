"""The schedule as event objects."""

import pytest
from instances import HOUR, at

from ambling_heron import solve


@pytest.fixture(scope="module")
def result():
    """Location 1 opens at 10:00, so the tour 0 -> 1 waits 30 min: every kind of event appears."""
    return solve(
        [[0, 1], [1, 0]],
        [[0, HOUR // 2], [HOUR // 2, 0]],
        [HOUR, HOUR],
        # Location 1's window ends first, so starting at 0 (identity) is what the search keeps.
        [[(at(8), at(8))], [(at(10), at(11))]],
    )


@pytest.fixture(scope="module")
def classes(result):
    by_name = {type(ev).__name__: type(ev) for ev in result.schedule}
    event = by_name["PyEvent_Work"].__mro__[1]
    work = next(ev for ev in result.schedule if type(ev) is event.Work)
    wait = next(ev for ev in result.schedule if type(ev) is event.Wait)
    travel = next(ev for ev in result.schedule if type(ev) is event.Travel)
    payloads = {"PyWork": type(work._0), "PyWait": type(wait._0), "PyTravel": type(travel._0)}
    return event, {"work": work, "wait": wait, "travel": travel}, payloads


def test_schedule_of_the_fixture(result):
    kinds = [(type(ev).__name__, ev._0.window) for ev in result.schedule]
    assert result.route == [0, 1]
    assert kinds == [
        ("PyEvent_Work", (at(8), at(9))),
        ("PyEvent_Travel", (at(9), at(9.5))),
        ("PyEvent_Wait", (at(9.5), at(10))),
        ("PyEvent_Work", (at(10), at(11))),
        ("PyEvent_Travel", (at(11), at(11.5))),
    ]
    assert result.schedule[0]._0.location == 0
    assert result.schedule[3]._0.location == 1


def test_class_surface(classes):
    event, events, payloads = classes
    assert event.__name__ == "PyEvent" and event.__module__ == "builtins"
    assert event.__doc__ is None
    assert [name for name in vars(event) if name in ("Work", "Wait", "Travel")] == [
        "Work",
        "Wait",
        "Travel",
    ]
    for variant, name in [
        (event.Work, "PyEvent_Work"),
        (event.Wait, "PyEvent_Wait"),
        (event.Travel, "PyEvent_Travel"),
    ]:
        assert variant.__name__ == variant.__qualname__ == name
        assert variant.__module__ == "builtins"
        assert variant.__mro__ == (variant, event, object)
        assert variant.__doc__ == ""
        assert variant.__text_signature__ == "(_0)"
        assert variant.__match_args__ == ("_0",)
        assert variant._0.__doc__ == ""
        with pytest.raises(TypeError):
            type("Sub", (variant,), {})
    for name, payload in payloads.items():
        assert payload.__name__ == name and payload.__module__ == "builtins"
        assert payload.__doc__ is None
        assert payload.window.__doc__ == ""
    assert type("Sub", (event,), {}).__mro__[1] is event  # the base class is subclassable


@pytest.mark.parametrize(
    "change",
    [
        # A Wait holding a PyWork payload.
        lambda e, ev, p: setattr(ev["work"], "__class__", e.Wait),
        lambda e, ev, p: setattr(ev["wait"]._0, "__class__", p["PyWork"]),
        lambda e, ev, p: setattr(e, "Work", e.Wait),
        lambda e, ev, p: setattr(e.Work, "__match_args__", ()),
        lambda e, ev, p: setattr(
            e.Travel, "__new__", staticmethod(lambda cls: object.__new__(cls))
        ),
        lambda e, ev, p: setattr(p["PyWork"], "location", property(lambda self: 0)),
    ],
    ids=["event class", "payload class", "variant attribute", "match args", "__new__", "property"],
)
def test_classes_cannot_be_changed(classes, change):
    event, events, payloads = classes
    with pytest.raises(TypeError):
        change(event, events, payloads)
    assert type(events["work"]) is event.Work and event.Work.__match_args__ == ("_0",)
    assert type(events["work"][0]) is payloads["PyWork"]


@pytest.mark.parametrize("name", ["PyEvent", "PyWork", "PyWait", "PyTravel"])
def test_no_constructor(classes, name):
    event, _, payloads = classes
    cls = event if name == "PyEvent" else payloads[name]
    with pytest.raises(TypeError) as excinfo:
        cls()
    assert str(excinfo.value) == f"No constructor defined for {name}"


@pytest.mark.parametrize("kind", ["work", "wait", "travel"])
def test_event_behaves_like_a_one_tuple(classes, kind):
    _, events, _ = classes
    ev = events[kind]
    assert len(ev) == 1
    first, second = ev[0], ev._0
    assert first is not second
    assert first.window == second.window
    items = list(ev)
    assert len(items) == 1 and items[0].window == ev._0.window
    (only,) = ev
    assert only.window == ev._0.window
    assert ev[False].window == ev._0.window
    with pytest.raises(IndexError):
        ev[True]
    with pytest.raises(IndexError) as excinfo:
        ev[1]
    assert str(excinfo.value) == "tuple index out of range"
    with pytest.raises(OverflowError):
        ev[-1]
    with pytest.raises(OverflowError):
        ev[2**70]
    with pytest.raises(TypeError) as excinfo:
        ev["0"]
    assert str(excinfo.value).startswith("argument 'idx': ")
    assert ev != type(ev)(ev._0)  # identity equality
    for name in ("_0", "anything"):
        with pytest.raises(AttributeError):
            setattr(ev, name, None)
    with pytest.raises(AttributeError):
        ev._0.window = (0, 0)


def test_construction_from_a_payload(classes):
    event, events, _ = classes
    work = events["work"]
    for rebuilt in (event.Work(work._0), event.Work(_0=work._0), type(work)(work._0)):
        assert type(rebuilt) is event.Work
        assert (rebuilt._0.location, rebuilt._0.window) == (work._0.location, work._0.window)
        assert rebuilt is not work
    assert type(event.Travel(events["travel"][0])) is event.Travel


@pytest.mark.parametrize(
    "call, message",
    [
        (
            lambda e, ev: e.Work(ev["wait"]._0),
            "argument '_0': 'PyWait' object cannot be converted to 'PyWork'",
        ),
        (
            lambda e, ev: e.Wait(ev["work"]._0),
            "argument '_0': 'PyWork' object cannot be converted to 'PyWait'",
        ),
        (
            lambda e, ev: e.Travel(5),
            "argument '_0': 'int' object cannot be converted to 'PyTravel'",
        ),
        (
            lambda e, ev: e.Work(),
            "PyEvent_Work.__new__() missing 1 required positional argument: '_0'",
        ),
        (
            lambda e, ev: e.Wait(1, 2),
            "PyEvent_Wait.__new__() takes 1 positional argument but 2 were given",
        ),
        (
            lambda e, ev: e.Travel(x=1),
            "PyEvent_Travel.__new__() got an unexpected keyword argument 'x'",
        ),
        (
            lambda e, ev: e.Work(ev["work"]._0, _0=ev["work"]._0),
            "PyEvent_Work.__new__() got multiple values for argument '_0'",
        ),
    ],
)
def test_construction_errors(classes, call, message):
    event, events, _ = classes
    with pytest.raises(TypeError) as excinfo:
        call(event, events)
    assert str(excinfo.value) == message


def test_pattern_matching(result):
    seen = []
    event = type(result.schedule[0]).__mro__[1]
    for ev in result.schedule:
        match ev:
            case event.Work(w):
                seen.append(("work", w.location))
            case event.Wait(w):
                seen.append(("wait", w.window[1] - w.window[0]))
            case event.Travel(t):
                assert isinstance(t.window, tuple) and all(type(x) is int for x in t.window)
                seen.append(("travel", None))
    assert seen == [
        ("work", 0),
        ("travel", None),
        ("wait", HOUR // 2),
        ("work", 1),
        ("travel", None),
    ]


def test_schedule_is_fresh_on_every_read(result):
    first, second = result.schedule, result.schedule
    assert first is not second
    assert all(a is not b for a, b in zip(first, second, strict=False))
    assert [ev._0.window for ev in first] == [ev._0.window for ev in second]
    first.clear()
    assert len(result.schedule) == 5
