"""The README's Python examples run as written, each block on its own as a script."""

import subprocess
import sys
from pathlib import Path

import pytest
from conftest import child_env
from doc_blocks import python_blocks, why_not_here

README = Path(__file__).resolve().parents[1] / "README.md"
BLOCKS = python_blocks(README)

# Checks of the figures a block's comments state, run after it in its own process.
AFTER = {
    "result.route  # [1, 0, 2]": "assert (result.route, result.distance, result.iterations, result.lateness)"
    " == ([1, 0, 2], 17, 1, None)",
}
# What a block prints, as its comments say.
PRINTS = {
    "check_inputs(**inputs)": [
        "0 480 480 0\n1 511 600 5340\n2 650 650 0\n",
        "3 stops, distance 12, lateness 0 s, duration 3 h 50 min",
    ],
}


def test_every_block_is_checked():
    assert len(BLOCKS) >= 3
    for key in list(AFTER) + list(PRINTS):
        assert sum(key in block for block in BLOCKS) == 1, key


def test_the_readme_is_a_front_page():
    assert len(README.read_text().splitlines()) <= 250


@pytest.mark.parametrize("number", range(len(BLOCKS)))
def test_readme_block_runs_on_its_own(number, tmp_path):
    block = BLOCKS[number]
    reason = why_not_here(block)
    if reason:
        pytest.skip(reason)
    script = block + "".join("\n" + check + "\n" for key, check in AFTER.items() if key in block)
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
