"""Every call ends when it should: whatever the inputs, the clock or the signals."""

import json
import os
import shutil
import signal
import subprocess
import sys
import textwrap
import time

import pytest
from instances import MONDAY

from ambling_heron import solve

HERE = os.path.dirname(os.path.abspath(__file__))
posix_only = pytest.mark.skipif(sys.platform == "win32", reason="POSIX signals and LD_PRELOAD")


def run_python(code: str, env: dict[str, str] | None = None, timeout: float = 60) -> str:
    """Runs code in a fresh interpreter (classes are made once per process) and returns stdout."""
    done = subprocess.run(
        [sys.executable, "-c", textwrap.dedent(code)],
        capture_output=True,
        text=True,
        timeout=timeout,
        env={**os.environ, **(env or {})},
        cwd=HERE,
    )
    assert done.returncode == 0, done.stderr
    return done.stdout


@posix_only
def test_long_jobs_under_short_hours_with_windows_ahead_end_promptly(alarm):
    # One second open a day and a job of a million seconds inside a window of 30,000 years: each
    # evaluation used to walk the job day by day, so one descent took minutes. Only the final
    # schedule, which lists every daily piece, is that long now.
    n, job = 24, 10**6
    matrix = [[0 if a == b else 1 + (7 * a + 3 * b) % 10 for b in range(n)] for a in range(n)]
    travel = [[0 if a == b else 60 for b in range(n)] for a in range(n)]
    alarm(30)
    result = solve(
        matrix, travel, [job] + [60] * (n - 1), [[(MONDAY, MONDAY + 10**12)]] * n, (0, 1)
    )
    alarm(0)
    assert result.lateness == 0
    assert result.working_time == job + 60 * (n - 1)
    # Every open second is a piece of its own, and the pieces chain without a gap.
    pieces = [ev._0.window for ev in result.schedule if type(ev).__name__ == "PyEvent_Work"]
    assert len(pieces) == job + 60 * (n - 1)
    assert all(end - start == 1 for start, end in pieces)


@posix_only
def test_long_jobs_keep_the_time_limit(alarm):
    n = 12
    matrix = [[0 if a == b else 1 + (7 * a + 3 * b) % 10 for b in range(n)] for a in range(n)]
    travel = [[0 if a == b else 60 for b in range(n)] for a in range(n)]
    alarm(30)
    result = solve(
        matrix, travel, [10**5] * n, [[(MONDAY, MONDAY + 10**12)]] * n, (0, 1), time_limit=1
    )
    alarm(0)
    assert result.iterations > 1 and result.lateness == 0


@posix_only
def test_interrupt_surfaces_inside_a_sweep(alarm):
    # A sweep over 1,000 timed locations takes seconds; the signal must not wait for its end.
    sys.path.insert(0, os.path.join(HERE, "..", "bench"))
    try:
        from end_to_end import late_day
    finally:
        sys.path.pop(0)
    inputs = late_day(1000, 42)
    from conftest import Alarm

    # Due a second in, once the inputs are converted (signals wait for the search) and the first
    # sweep is under way; it used to surface when that sweep ended, seconds later.
    due = time.monotonic() + 1.0
    alarm(1.0)
    with pytest.raises(Alarm):
        solve(**inputs, time_limit=60)
    assert time.monotonic() - due < 1.5


def hostile_family(name):
    sys.path.insert(0, os.path.join(HERE, "..", "bench"))
    try:
        import hostile
    finally:
        sys.path.pop(0)
    return getattr(hostile, name)


# Inputs on which a call with a 1 s limit used to run for a minute or more: a window open until
# 9999 (evaluated in full from 35 locations on: 51 s at 500), "no road" distances of 10^17 on
# every 11th leg (in full: 63 s at 1,500), travel of 950 years on every 7th leg (still in full,
# where scans now read the clock: 55 s at 500).
@posix_only
@pytest.mark.parametrize(
    "family, n, options",
    [
        ("far_window", 500, {}),
        ("no_road", 1500, {"every": 11}),
        ("travel_sentinels", 500, {"every": 7, "hours": (8 * 3600, 17 * 3600)}),
    ],
)
def test_a_time_limit_bounds_calls_the_search_once_spent_minutes_on(alarm, family, n, options):
    inputs = hostile_family(family)(n, **options)
    alarm(60)
    started = time.monotonic()
    result = solve(**inputs, time_limit=1)
    elapsed = time.monotonic() - started
    alarm(0)
    assert elapsed < 20
    assert sorted(result.route) == list(range(n))


def compile_clock_step(tmp_path) -> str:
    compiler = shutil.which("cc") or shutil.which("gcc")
    if compiler is None:
        pytest.skip("no C compiler for the clock shim")
    library = str(tmp_path / "clock_step.so")
    # The compiler runs without the sanitizer runtime that the sanitized test run preloads.
    env = {key: value for key, value in os.environ.items() if key != "LD_PRELOAD"}
    subprocess.run(
        [
            compiler,
            "-shared",
            "-fPIC",
            "-O1",
            "-o",
            library,
            os.path.join(HERE, "helpers", "clock_step.c"),
            "-ldl",
        ],
        check=True,
        env=env,
    )
    return library


@posix_only
@pytest.mark.parametrize(
    "step, limit",
    [
        (-3600, 1),  # the wall clock falls back an hour at every read: the limit never came
        (5, 1),  # it leaps 5 s at every read: the limit passed at once
        (-60, None),  # one descent: the time taken read as an enormous unsigned number
    ],
)
def test_a_stepping_wall_clock_neither_stretches_nor_cuts_the_search(tmp_path, step, limit):
    library = compile_clock_step(tmp_path)
    preload = " ".join(filter(None, [os.environ.get("LD_PRELOAD"), library]))
    out = run_python(
        f"""
        import json, time
        from ambling_heron import solve
        from instances import random_matrix
        first = time.time(); second = time.time()
        matrix = random_matrix(30, seed=3)
        started = time.monotonic()
        result = solve(matrix, time_limit={limit})
        elapsed = time.monotonic() - started
        print(json.dumps(dict(jump=second - first, elapsed=elapsed,
                              taken=result.time_taken_microseconds)))
        """,
        env={"LD_PRELOAD": preload, "AH_CLOCK_STEP": str(step)},
        timeout=60,
    )
    figures = json.loads(out)
    if abs(figures["jump"]) < abs(step) / 2:
        pytest.skip("the clock shim did not take effect here")
    # The search's own measure lies within the call, and a limit is honoured on it: in whole
    # microseconds, truncated, a search that stops within a microsecond past the limit reports
    # the limit itself.
    assert 0 <= figures["taken"] <= figures["elapsed"] * 1e6 + 1000
    if limit is not None:
        assert figures["taken"] >= limit * 1e6  # past the limit, in whole microseconds
        assert figures["elapsed"] < limit + 30


# A finalizer that the garbage collector runs while the classes are first made, and that makes
# them itself, must not leave two sets behind: the first made is kept.
GC_REENTRY = """
    import gc
    from ambling_heron import solve
    from instances import TWO_STOPS
    a, b = solve(**TWO_STOPS), solve(**TWO_STOPS)
    inner = []
    class Finalized:
        def __del__(self):
            {inner}
    gc.disable(); f = Finalized(); f.me = f; del f; gc.enable(); gc.set_threshold(1)
    {outer}
    gc.set_threshold(700)
    assert inner, "the finalizer did not run during the creation"
    {check}
    print("ok")
"""


@pytest.mark.parametrize(
    "inner, outer, check",
    [
        (
            "inner.append(b.schedule[0])",
            "outer = a.schedule[0]",
            "assert type(inner[0]) is type(outer); inner[0][0]; outer[0]; type(outer)(inner[0]._0)",
        ),
        # An empty range, made beforehand, fails with nothing allocated that the collector
        # tracks, so that it first runs while the exception type is made.
        (
            "try: solve(range(0))\n            except BaseException as error: inner.append(type(error))",
            "nothing = range(0)\n    try: solve(nothing)\n    except BaseException as error: outer = type(error)",
            "assert inner[0] is outer\n    try: solve([])\n    except outer: pass",
        ),
    ],
    ids=["event classes", "internal error"],
)
def test_classes_made_during_their_own_creation_are_made_once(inner, outer, check):
    assert run_python(GC_REENTRY.format(inner=inner, outer=outer, check=check)).strip() == "ok"


# Daemon threads still inside solve, or inside item access of an event, when the script ends:
# CPython ends each with pthread_exit as it asks for the interpreter lock back, which unwinds the
# thread's stack through the module. Four threads make it likely that one is caught inside.
DAEMON_AT_EXIT = """
    import threading, time
    import ambling_heron as ah
    from instances import TWO_STOPS
    class Index:
        def __index__(self):
            return {index}
    matrix = [[Index()] * 50 for _ in range(50)]
    event = ah.solve(**TWO_STOPS).schedule[0]
    def work():
        while True:
            {call}
    for _ in range(4):
        threading.Thread(target=work, daemon=True).start()
    time.sleep(0.2)
"""


@posix_only
# AddressSanitizer takes the stack a forced unwind leaves behind for overflows, and the dying
# interpreter then hangs in its report: the runs without it are the ones that show this.
@pytest.mark.skipif("asan" in os.environ.get("LD_PRELOAD", ""), reason="ASan and forced unwinds")
@pytest.mark.parametrize(
    "index, call",
    [("1", "ah.solve(matrix)"), ("0", "event[Index()]")],
    ids=["solve", "event item"],
)
def test_daemon_threads_inside_the_module_at_exit_end_cleanly(index, call):
    code = textwrap.dedent(DAEMON_AT_EXIT.format(index=index, call=call))
    # Ten at a time, so that twenty runs take a few seconds.
    codes = []
    for _ in range(2):
        children = [
            subprocess.Popen(
                [sys.executable, "-c", code], cwd=HERE, stderr=subprocess.PIPE, text=True
            )
            for _ in range(10)
        ]
        for child in children:
            _, errors = child.communicate(timeout=60)
            codes.append((child.returncode, errors[-300:]))
    assert [returncode for returncode, _ in codes] == [0] * 20, [c for c in codes if c[0]]


@posix_only
def test_ctrl_c_reaches_the_recording_of_a_long_schedule():
    # One location and a job of 4 * 10^6 s under one open second a day: the search is over at
    # once, and recording its 8 * 10^6 events takes the rest of the call. Ctrl-C, sent a third
    # of the way in, surfaced only when the recording was done.
    inputs = dict(
        distance_matrix=[[0]],
        duration_matrix=[[0]],
        job_durations=[4 * 10**6],
        time_windows=[[(MONDAY, MONDAY + 10**12)]],
        operation_times=(0, 1),
    )
    started = time.monotonic()
    assert len(solve(**inputs).schedule) == 8 * 10**6 - 1  # the last night is no wait
    whole = time.monotonic() - started
    previous = signal.signal(signal.SIGINT, signal.default_int_handler)
    delay = whole / 3
    # The shell is up before the call starts, so that only the sleep stands between the go and
    # the signal: a shell started on a loaded machine took longer than the call.
    script = f"echo ready; read go; sleep {delay:.3f}; kill -INT {os.getpid()}"
    sender = subprocess.Popen(
        ["sh", "-c", script], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True
    )
    try:
        assert sender.stdout is not None and sender.stdin is not None
        assert sender.stdout.readline() == "ready\n"
        sender.stdin.write("go\n")
        sender.stdin.flush()
        started = time.monotonic()
        with pytest.raises(KeyboardInterrupt):
            solve(**inputs)
    finally:
        sender.wait()
        signal.signal(signal.SIGINT, previous)
    # A recording that looks for the signal ends soon after it.
    assert time.monotonic() - started < delay + (whole - delay) / 2
    assert solve(**{**inputs, "job_durations": [10]}).working_time == 10
