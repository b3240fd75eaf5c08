import multiprocessing
import os
import signal

import pytest

from ambling_heron_tools import InternalError

if "libasan" in os.environ.get("LD_PRELOAD", ""):
    # Under the sanitizers a fork may copy a lock of the sanitizer's allocator that another thread
    # holds, and the child then waits on it for ever: worker processes are spawned instead, and,
    # as child_env's children, check memory errors but not leaks.
    multiprocessing.set_start_method("spawn", force=True)
    os.environ["ASAN_OPTIONS"] = os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0"


@pytest.fixture(scope="session")
def internal_error() -> type[BaseException]:
    """The internal-error exception type, which is not a module attribute."""
    return InternalError


class Alarm(Exception):
    """Raised by the SIGALRM handler of the `alarm` fixture."""


@pytest.fixture
def alarm():
    """Arms a SIGALRM handler raising Alarm; call the fixture with the delay in seconds.

    solve() holds the interpreter lock, so no Python thread could interrupt it: the kernel's
    interval timer sends the signal instead.
    """

    def ring(signum, frame):
        raise Alarm

    previous = signal.signal(signal.SIGALRM, ring)
    try:
        yield lambda seconds: signal.setitimer(signal.ITIMER_REAL, seconds)
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, previous)


@pytest.fixture
def python_sigint():
    """Python's own Ctrl-C handler for the test, whatever this process inherited.

    A runner started in the background of a shell without job control ignores SIGINT, and Python
    then keeps ignoring it; a test of what Ctrl-C does needs the handler a terminal gives.
    """
    previous = signal.signal(signal.SIGINT, signal.default_int_handler)
    try:
        yield
    finally:
        signal.signal(signal.SIGINT, previous)


def child_env(**extra: str) -> dict[str, str]:
    """The environment for a child interpreter that imports numpy, matplotlib or Dask.

    Under the sanitizer run those keep memory until exit: this process checks the module's leaks,
    the children only its memory errors.
    """
    env = {**os.environ, **extra}
    if "LD_PRELOAD" in env:
        env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
    return env
