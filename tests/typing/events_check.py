"""Checked by mypy --strict (make test), and run by tests/test_stub.py: events as the README uses them."""

from __future__ import annotations

import ambling_heron

day = 1_704_067_200
result = ambling_heron.solve(
    [[0, 1], [1, 0]],
    [[0, 1800], [2700, 0]],
    [3600, 7200],
    [[(day + 8 * 3600, day + 18 * 3600)], [(day + 10 * 3600, day + 12 * 3600)]],
)
assert result.schedule is not None
for ev in result.schedule:
    (payload,) = ev
    start, end = payload.window
    for item in ev:
        assert item.window == (start, end)
    assert len(ev) == 1 and ev[0].window == ev._0.window
    work = type(ev).Work
    first = result.schedule[0]
    if isinstance(first, work):
        assert first._0.location in (0, 1)
print("ok")
