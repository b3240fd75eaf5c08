"""The README's Python examples run as written, each block on its own as a script."""

import re
import subprocess
import sys
from pathlib import Path

import pytest
from conftest import child_env

README = Path(__file__).resolve().parents[1] / "README.md"
BLOCKS = re.findall(r"```python\n(.*?)```", README.read_text(), re.S)

# Checks of the figures a block's comments state, run after it in its own process.
AFTER = {
    "result.route  # [1, 0, 2]": "assert (result.route, result.distance, result.iterations, result.lateness)"
    " == ([1, 0, 2], 17, 1, None)",
    "case PyEvent.Work(w):": "assert result.route == [1, 0]  # starting at 10:00 at location 1 avoids the wait",
}
# What a block prints, as its comments say.
PRINTS = {
    "def internal_error_type()": ["assertion failed: start <= end"],
    "case PyEvent.Work(w):": ["work at 1 ", "travel "],
    "check_inputs(**inputs)": [
        "time_windows[2] is empty: the route could start there; give it one wide window",
        "operation_times is (8, 18): these look like hours; expected seconds",
        "1 511 600 5340 0\n",
        "3 stops, distance 12, lateness 0 s, duration 3 h 50 min",
    ],
    "result.route[0] != 0": ["overloaded: the route starts at 2"],
    "job_durations=[h, 0, 10 * h]": [
        "0 480 480 540 0 3540\n1 550 550 550 0 0\n2 560 560 2060 900 0\n"
    ],
    "signal.setitimer": ["stopped after half a second"],
}


def test_every_block_is_checked():
    assert len(BLOCKS) >= 15
    for key in list(AFTER) + list(PRINTS):
        assert sum(key in block for block in BLOCKS) == 1, key


@pytest.mark.parametrize("number", range(len(BLOCKS)))
def test_readme_block_runs_on_its_own(number, tmp_path):
    block = BLOCKS[number]
    script = block + "".join("\n" + check + "\n" for key, check in AFTER.items() if key in block)
    if "import numpy" in block:
        pytest.importorskip("numpy")
    done = subprocess.run(
        [sys.executable, "-c", script],
        capture_output=True,
        text=True,
        cwd=tmp_path,
        env=child_env(),
        timeout=120,
    )
    assert done.returncode == 0, f"block {number}:\n{block}\n{done.stderr}"
    for key, lines in PRINTS.items():
        if key in block:
            for line in lines:
                assert line in done.stdout, (number, line)
