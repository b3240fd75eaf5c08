"""`make wheel` gives a manylinux wheel that a fresh venv installs and solves with, no compiler
reachable (scripts/check-wheel, which scripts/build-wheel runs last, makes that venv)."""

import os
import re
import subprocess
import sys
import zipfile
from pathlib import Path

import pytest

import ambling_heron_tools

ROOT = Path(__file__).resolve().parents[1]


@pytest.mark.skipif("LD_PRELOAD" in os.environ, reason="a sanitizer runtime is preloaded")
def test_wheel_is_manylinux_and_solves_in_a_venv_without_a_compiler(tmp_path):
    version = f"{sys.version_info.major}.{sys.version_info.minor}"
    env = {key: value for key, value in os.environ.items() if key != "PYTHONPATH"}
    done = subprocess.run(
        [str(ROOT / "scripts" / "build-wheel"), version, str(tmp_path)],
        capture_output=True,
        text=True,
        env=env,
        timeout=900,
    )
    assert done.returncode == 0, done.stdout + done.stderr
    (wheel,) = tmp_path.glob("*.whl")
    tag = f"cp{version.replace('.', '')}"
    pattern = rf"ambling_heron-(.+)-{tag}-{tag}-manylinux_2_\d+_x86_64\.whl"
    matched = re.fullmatch(pattern, wheel.name)
    assert matched and matched.group(1) == ambling_heron_tools.__version__, wheel.name
    assert "check-wheel: " in done.stdout and "solves: route [1, 0, 2], distance 17" in done.stdout

    names = zipfile.ZipFile(wheel).namelist()
    assert f"ambling_heron-{matched.group(1)}.dist-info/licenses/LICENSE" in names
    assert "ambling_heron.pyi" in names and "ambling_heron_tools/py.typed" in names
    assert any(re.fullmatch(r"ambling_heron\.cpython-.*\.so", name) for name in names)
