"""A signal handler that raises ends a running solve with its exception.

solve() holds the interpreter lock throughout, so no Python thread could send the signal while
it runs: a child process or the kernel's interval timer sends it instead.
"""

import os
import subprocess
import sys
import time

import pytest
from conftest import Alarm
from instances import random_matrix

from ambling_heron import solve

pytestmark = pytest.mark.skipif(sys.platform == "win32", reason="POSIX signals")


def test_ctrl_c_interrupts_a_long_solve(python_sigint):
    matrix = random_matrix(30, seed=1)
    sender = subprocess.Popen(
        ["sh", "-c", f"sleep 0.5; kill -INT {os.getpid()}"], stderr=subprocess.PIPE, text=True
    )
    started = time.monotonic()
    try:
        with pytest.raises(KeyboardInterrupt):
            solve(matrix, time_limit=60)
    finally:
        _, errors = sender.communicate()
        assert sender.returncode == 0, f"the signal's sender failed: {errors}"
    assert time.monotonic() - started < 10
    # Nothing is left behind: the module keeps working.
    assert solve(matrix).iterations == 1


def test_handler_exception_propagates(alarm):
    alarm(0.2)
    started = time.monotonic()
    with pytest.raises(Alarm):
        solve([[0]], time_limit=60)
    assert time.monotonic() - started < 10
