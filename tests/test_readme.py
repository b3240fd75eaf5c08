"""The README's Python examples run as written."""

import re
from pathlib import Path

README = Path(__file__).resolve().parents[1] / "README.md"


def test_readme_examples_run(capsys):
    blocks = re.findall(r"```python\n(.*?)```", README.read_text(), re.S)
    assert len(blocks) >= 10
    namespace: dict[str, object] = {}
    for number, block in enumerate(blocks):
        exec(compile(block, str(README), "exec"), namespace)
        if number == 0:  # the figures its comments state
            first = namespace["result"]
            assert (first.route, first.distance, first.iterations, first.lateness) == ([1, 0, 2], 17, 1, None)
    out = capsys.readouterr().out
    assert "assertion failed: start <= end" in out
    assert "work at 1" in out and "travel" in out
    assert "1 511 600 0\n" in out  # the per-stop figures its comments state
    result = namespace["result"]
    assert result.route == [1, 0]  # starting at 10:00 at location 1 avoids the wait
