"""Reference leaks: every operation repeated thousands of times leaves the counts flat."""

import gc
import sys

import pytest
from instances import HOUR, at

from ambling_heron import solve

MATRIX = [[0, 3, 4], [3, 0, 5], [4, 5, 0]]
DURATIONS = [[0, 600, 900], [600, 0, 300], [900, 300, 0]]
JOBS = [HOUR, HOUR, HOUR]
WINDOWS = [[(at(8), at(9))], [(at(9), at(12))], [(at(13), at(14))]]
INPUTS = (MATRIX, DURATIONS, JOBS, WINDOWS, (8 * HOUR, 17 * HOUR))
RESULT = solve(*INPUTS)
EVENT = RESULT.schedule[0]
EVENT_CLASS = type(EVENT)
OTHER_CLASS = next(type(event) for event in RESULT.schedule if type(event) is not EVENT_CLASS)
PAYLOAD = EVENT._0
ROW = [0, 1]
BAD_ROW = [0, -1]


def swallow(call, *errors):
    try:
        call()
    except errors:
        pass


OPERATIONS = {
    "solve": lambda: solve(*INPUTS),
    "solve distance only": lambda: solve(MATRIX),
    "solve bad argument": lambda: swallow(lambda: solve(MATRIX, time_limit="x"), TypeError),
    "solve bad keyword": lambda: swallow(lambda: solve(MATRIX, limit=ROW), TypeError),
    "solve without arguments": lambda: swallow(lambda: solve(), TypeError),
    "solve overflow": lambda: swallow(lambda: solve([[0, -1]]), OverflowError),
    "solve overflow in a later row": lambda: swallow(lambda: solve([ROW, BAD_ROW]), OverflowError),
    "solve bad pair": lambda: swallow(lambda: solve(MATRIX, operation_times=(1, 2, 3)), ValueError),
    "solve internal error": lambda: swallow(
        lambda: solve(MATRIX, *INPUTS[1:3], [[(5, 1)]]), BaseException
    ),
    "solve internal error in the search": lambda: swallow(
        lambda: solve([[0, 1, 1], [1, 0, 1], [1]]), BaseException
    ),
    "properties": lambda: [
        getattr(RESULT, name)
        for name in (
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
        )
    ],
    "schedule": lambda: RESULT.schedule,
    "event construction": lambda: EVENT_CLASS(PAYLOAD),
    "event construction by keyword": lambda: EVENT_CLASS(_0=PAYLOAD),
    "bad event construction": lambda: swallow(lambda: EVENT_CLASS(5), TypeError),
    "event construction from another kind": lambda: swallow(
        lambda: OTHER_CLASS(PAYLOAD), TypeError
    ),
    "event construction without argument": lambda: swallow(lambda: EVENT_CLASS(), TypeError),
    "item access": lambda: (EVENT[0], EVENT._0, list(EVENT), PAYLOAD.window, PAYLOAD.location),
    "bad item access": lambda: (
        swallow(lambda: EVENT[1], IndexError),
        swallow(lambda: EVENT[-1], OverflowError),
        swallow(lambda: EVENT["0"], TypeError),
    ),
}


def counts():
    gc.collect()
    refs = tuple(
        sys.getrefcount(x)
        for x in (MATRIX, DURATIONS, JOBS, WINDOWS, RESULT, EVENT, PAYLOAD, ROW, BAD_ROW)
    )
    return refs, len(gc.get_objects()), sys.getallocatedblocks()


@pytest.mark.parametrize("name", OPERATIONS)
def test_repeated_operation_keeps_counts_flat(name):
    operation = OPERATIONS[name]
    for _ in range(100):  # warm caches: interned ints, the event classes, method caches
        operation()
    refs, objects, blocks = counts()
    for _ in range(5000):
        operation()
    refs_after, objects_after, blocks_after = counts()
    assert refs_after == refs
    assert objects_after - objects <= 5
    assert blocks_after - blocks <= 50
