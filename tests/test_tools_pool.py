"""Solves in real worker processes: the internal error as an ordinary exception, and best_of's
outcomes kept one by one, a dead worker or a raising input costing only its own search."""

import multiprocessing
import os
import pickle
import re
import signal
import subprocess
import sys
import time
from concurrent.futures import Executor, Future, ProcessPoolExecutor, ThreadPoolExecutor
from dataclasses import replace
from pathlib import Path

import pytest
from conftest import child_env
from instances import HOUR, TWO_STOPS, at, random_matrix

import ambling_heron
import ambling_heron_tools.pool as pool_module
from ambling_heron_tools import (
    Failure,
    Result,
    SolveError,
    as_result,
    best_of,
    rank,
    solve,
    solve_errors,
    solve_plain,
    stops,
)
from ambling_heron_tools.pool import best_of_outcomes

EMPTY_MESSAGE = "index out of bounds: the len is 0 but the index is 0"


@solve_errors()
def distance_of(matrix):
    """A pool task as a user writes it, around the module's own solve()."""
    return ambling_heron.solve(matrix).distance


SANITIZED = "libasan" in os.environ.get("LD_PRELOAD", "")


@pytest.mark.parametrize(
    "method",
    [
        pytest.param(
            "fork",
            marks=pytest.mark.skipif(
                SANITIZED,
                reason="a fork of a process with threads may copy a lock of the sanitizer's "
                "allocator that another thread holds",
            ),
        ),
        "spawn",
    ],
)
def test_a_pool_raises_the_solve_error_instead_of_hanging(method):
    # Without the decorator the worker dies of the internal error and get() times out.
    with multiprocessing.get_context(method).Pool(2) as pool:
        with pytest.raises(SolveError) as excinfo:
            pool.map_async(distance_of, [[[0, 1], [1, 0]], []]).get(timeout=60)
        assert str(excinfo.value) == EMPTY_MESSAGE
        results = pool.map_async(solve, [[[0, 1], [1, 0]], [[0, 2], [3, 0]]]).get(timeout=60)
    assert [result.distance for result in results] == [2, 5]


def test_solve_is_the_modules_with_a_result_and_an_exception():
    untimed = {"time_taken_microseconds": 0}
    assert replace(solve(**TWO_STOPS), **untimed) == replace(
        as_result(ambling_heron.solve(**TWO_STOPS)), **untimed
    )
    with pytest.raises(SolveError) as excinfo:
        solve([[0, 1], [1, 0]], time_windows=[[(100, 50)]], duration_matrix=[[0]] * 2)
    error = pickle.loads(pickle.dumps(excinfo.value))
    assert isinstance(error, Exception) and str(error) == "assertion failed: start <= end"
    assert excinfo.value.__cause__ is None and excinfo.value.__suppress_context__
    # Conversion errors are ordinary exceptions already and pass through unchanged.
    with pytest.raises(TypeError, match="^argument 'distance_matrix': "):
        solve([[0, 1.5], [1, 0]])
    with pytest.raises(KeyError), solve_errors():
        raise KeyError("not the module's")


def test_solve_plain_turns_every_failure_into_a_value_that_pickles():
    failure = solve_plain({"distance_matrix": []})
    assert failure == Failure("InternalError", EMPTY_MESSAGE)
    assert pickle.loads(pickle.dumps(failure)) == failure
    assert solve_plain({"distance_matrix": [[0, 1.5], [1, 0]]}).kind == "TypeError"
    assert solve_plain({"distance_matrix": [[0, Raises()], [1, 0]]}) == Failure(
        "LookupError", "from __index__"
    )
    assert solve_plain(TWO_STOPS).route == ambling_heron.solve(**TWO_STOPS).route


def test_ties_keep_the_first_and_failures_do_not_hide_results():
    first = solve_plain({"distance_matrix": [[0, 1], [1, 0]]})
    second = replace(first, iterations=7)
    outcome = best_of_outcomes([Failure("InternalError", "boom"), first, second])
    assert outcome.best is first
    assert outcome.failures == [Failure("InternalError", "boom")]
    late = solve_plain({**TWO_STOPS, "job_durations": [HOUR, 9 * HOUR]})
    assert best_of_outcomes([late, solve_plain(TWO_STOPS)]).best.lateness == 0


def test_best_of_is_the_same_on_every_executor_for_a_seed():
    # With a seed and an iteration budget each search is deterministic, so the default
    # processes, a thread pool and a process pool must give the same results in the same order.
    inputs = {"distance_matrix": random_matrix(25, seed=4)}

    def run(executor=None):
        outcome = best_of(inputs, 3, iterations=15, seed=7, executor=executor)
        assert outcome.failures == []
        return [replace(result, time_taken_microseconds=0) for result in outcome.results]

    default = run()
    with ThreadPoolExecutor(2) as threads:
        assert run(threads) == default
    with ProcessPoolExecutor(2) as processes:
        assert run(processes) == default
    assert len({tuple(result.route) for result in default}) > 1  # three seeds, three searches
    outcome = best_of(inputs, 3, iterations=15, seed=7)
    assert outcome.best == min(outcome.results, key=rank)
    assert outcome.descents == 45 and all(isinstance(r, Result) for r in outcome.results)


def test_the_best_is_a_result_that_travels():
    outcome = best_of(TWO_STOPS, 2, 0.2)
    best = pickle.loads(pickle.dumps(outcome.best))
    assert best["distance"] == best.distance == 2 and best.lateness == 0
    table = stops(
        best, TWO_STOPS["duration_matrix"], TWO_STOPS["job_durations"], TWO_STOPS["time_windows"]
    )
    assert [stop.location for stop in table] == best.route == [1, 0]


class Raises:
    """An entry whose __index__ raises an exception of its own."""

    def __index__(self):
        raise LookupError("from __index__")


class FirstCallFails:
    """An entry that reads as `value`, except in the first search of all that reads it, which
    dies of `signum` or raises LookupError (`signum` None). A marker file elects that search
    across processes."""

    def __init__(self, value, marker, signum):
        self.value, self.marker, self.signum = value, str(marker), signum

    def __index__(self):
        try:
            os.close(os.open(self.marker, os.O_CREAT | os.O_EXCL))
        except FileExistsError:
            return self.value
        if self.signum is None:
            raise LookupError("the elected search")
        os.kill(os.getpid(), self.signum)
        return self.value


@pytest.mark.parametrize(
    "signum, failure",
    [
        (
            signal.SIGKILL,
            Failure("WorkerDied", "the worker process was ended by SIGKILL", "SIGKILL"),
        ),
        (
            signal.SIGSEGV,
            Failure("WorkerDied", "the worker process was ended by SIGSEGV", "SIGSEGV"),
        ),
        (
            signal.SIGTERM,
            Failure("WorkerDied", "the worker process was ended by SIGTERM", "SIGTERM"),
        ),
        (None, Failure("LookupError", "the elected search")),
    ],
)
def test_one_failing_search_costs_only_its_own_outcome(tmp_path, signum, failure):
    matrix = random_matrix(12, seed=2)
    matrix[0][1] = FirstCallFails(matrix[0][1], tmp_path / "elected", signum)
    outcome = best_of({"distance_matrix": matrix}, 4, iterations=5, seed=1, workers=4)
    if SANITIZED and signum == signal.SIGSEGV:
        # The sanitizer catches the SIGSEGV and aborts the process itself.
        failure = Failure("WorkerDied", "the worker process was ended by SIGABRT", "SIGABRT")
    assert outcome.failures == [failure]
    assert len(outcome.results) == 3
    assert sorted(outcome.best.route) == list(range(12))


def test_a_raising_future_is_the_failure_of_its_search_alone(tmp_path):
    matrix = random_matrix(12, seed=2)
    matrix[3][4] = FirstCallFails(matrix[3][4], tmp_path / "elected", None)
    with ThreadPoolExecutor(3) as threads:
        outcome = best_of({"distance_matrix": matrix}, 3, iterations=5, seed=1, executor=threads)
    assert outcome.failures == [Failure("LookupError", "the elected search")]
    assert len(outcome.results) == 2
    # A dead worker breaks a process pool as a whole: every search still in it fails, and
    # best_of returns them as failures rather than raising.
    matrix[3][4] = FirstCallFails(7, tmp_path / "killed", signal.SIGKILL)
    with ProcessPoolExecutor(1) as processes:
        outcome = best_of({"distance_matrix": matrix}, 3, iterations=5, seed=1, executor=processes)
    assert outcome.best is None
    assert [failure.kind for failure in outcome.failures] == ["BrokenProcessPool"] * 3
    everything_fails = {**TWO_STOPS, "time_windows": [[(at(8), at(18))], []]}
    with ThreadPoolExecutor(2) as threads:
        outcome = best_of(everything_fails, 2, iterations=1, executor=threads)
    assert outcome.best is None
    assert outcome.failures == [Failure("InternalError", EMPTY_MESSAGE)] * 2


class RacedPool(Executor):
    """What a process pool is left as when a submission races with a worker's death (up to
    Python 3.11): broken, with the raced futures pending and no thread left to complete them."""

    _broken = "A child process terminated abruptly, the process pool is not usable anymore"

    def submit(self, fn, /, *args, **kwargs):
        return Future()


class Hung(BaseException):
    """Raised by a timer through best_of's handling of failures, which catches Exception."""


def test_a_future_that_a_broken_pool_left_pending_fails_instead_of_waiting(monkeypatch):
    monkeypatch.setattr(pool_module, "_BROKEN_GRACE_SECONDS", 0.1)

    def hung(signum, frame):
        raise Hung

    previous = signal.signal(signal.SIGALRM, hung)
    signal.setitimer(signal.ITIMER_REAL, 20)  # a wait without end fails instead of hanging
    try:
        outcome = best_of(
            {"distance_matrix": random_matrix(5, seed=1)}, 2, iterations=1, executor=RacedPool()
        )
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, previous)
    assert outcome.best is None
    assert outcome.failures == [Failure("BrokenProcessPool", RacedPool._broken)] * 2


def test_workers_default_to_the_core_count(monkeypatch):
    monkeypatch.setattr(os, "cpu_count", lambda: 2)
    alive_at_start = []
    start = multiprocessing.process.BaseProcess.start

    def counted(process):
        alive_at_start.append(len(multiprocessing.active_children()))
        start(process)

    # On the class, so that a spawned process still pickles.
    monkeypatch.setattr(multiprocessing.process.BaseProcess, "start", counted)
    outcome = best_of({"distance_matrix": random_matrix(40, seed=3)}, 6, iterations=30, seed=0)
    assert len(outcome.results) == 6
    assert len(alive_at_start) == 6 and max(alive_at_start) <= 1  # never a third at once


def test_searches_whose_inputs_do_not_pickle_fail_under_spawn(monkeypatch):
    class Local:
        """An entry that does not pickle: a class defined in a function."""

        def __init__(self, value):
            self.value = value

        def __index__(self):
            return self.value

    spawn = multiprocessing.get_context("spawn")
    monkeypatch.setattr(pool_module.multiprocessing, "get_context", lambda: spawn)
    matrix = random_matrix(6, seed=1)
    matrix[0][1] = Local(matrix[0][1])
    outcome = best_of({"distance_matrix": matrix}, 3, iterations=1, workers=2)
    assert outcome.best is None and len(outcome.failures) == 3
    assert all("pickle" in failure.message for failure in outcome.failures)


def test_best_of_refuses_what_is_not_a_count():
    for k, message in [(0, "k is 0: expected at least one search"), (2.0, "k is 2.0: expected")]:
        with pytest.raises(ValueError, match=message):
            best_of({"distance_matrix": [[0]]}, k)
    with pytest.raises(ValueError, match="workers is 0: expected at least one process"):
        best_of({"distance_matrix": [[0]]}, 1, workers=0)


GUIDES = Path(__file__).resolve().parents[1] / "docs" / "guides"
# What each block of the guides prints, as its comments say; a block is named by a line of it.
GUIDE_PRINTS = {
    "def distance_of(matrix):": [
        "[2, 5]\n",
        "failed: index out of bounds: the len is 0 but the index is 0\n",
    ],
    "pool.submit(solve, matrix, time_limit=1)": [
        "[0, 1, 2] 12\n",
        "[0, 1] 5\n",
        "failed: index out of bounds: the len is 0 but the index is 0\n",
    ],
    "client.map(solve, [square, []], pure=False)": [
        "4\nfailed: index out of bounds: the len is 0 but the index is 0\n",
        "best of 4: 4\n",
    ],
    "outcome = best_of(day, k=4, iterations=5, seed=1)": [
        "[1, 0] 0\n4 [] 20\n",
        "1 1704103200 1704110400\n0 1704113100 1704116700\n",
    ],
    "worker.terminate()": ["stopped by signal 15\n"],
}
# The guides on pools, as scripts of their own (spawned workers import the main module by its
# path); tests/test_docs.py runs every other block of the docs.
GUIDE_BLOCKS = [
    pytest.param(block, id=f"{path.stem}-{number}")
    for path in (GUIDES / "scaling-out.md", GUIDES / "threads-and-interpreters.md")
    for number, block in enumerate(re.findall(r"```python\n(.*?)```", path.read_text(), re.S))
]


def test_every_guide_block_is_checked():
    blocks = [param.values[0] for param in GUIDE_BLOCKS]
    for key in GUIDE_PRINTS:
        assert sum(key in block for block in blocks) == 1, key


@pytest.mark.parametrize("block", GUIDE_BLOCKS)
def test_guide_block_runs_as_a_script(block, tmp_path):
    if "dask" in block:
        pytest.importorskip("distributed")
    # A file, not -c: spawned workers import the main module again by its path.
    script = tmp_path / "block.py"
    script.write_text(block)
    done = subprocess.run(
        [sys.executable, str(script)],
        capture_output=True,
        text=True,
        cwd=tmp_path,
        env=child_env(),
        timeout=240,
    )
    assert done.returncode == 0, f"{block}\n{done.stderr}"
    for key, lines in GUIDE_PRINTS.items():
        if key in block:
            for line in lines:
                assert line in done.stdout, (line, done.stdout)


def _children(pid):
    """The process ids whose parent is pid, from /proc."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as stat:
                    fields = stat.read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            if int(fields[1]) == pid and fields[0] != "Z":
                found.append(int(entry))
    return found


@pytest.mark.skipif(not Path("/proc/self/stat").exists(), reason="reads /proc")
def test_ctrl_c_ends_every_worker_process(tmp_path):
    script = tmp_path / "interrupted.py"
    script.write_text(
        "import multiprocessing, signal\n"
        "from ambling_heron_tools import best_of\n"
        # A runner in the background of a shell without job control hands SIGINT on ignored.
        "signal.signal(signal.SIGINT, signal.default_int_handler)\n"
        "matrix = [[(a * 7 + b * 13) % 100 + 1 for b in range(60)] for a in range(60)]\n"
        "if __name__ == '__main__':\n"
        "    try:\n"
        "        best_of({'distance_matrix': matrix}, 2, 600, workers=2)\n"
        "    except KeyboardInterrupt:\n"
        "        print('interrupted, workers left:', len(multiprocessing.active_children()))\n"
    )
    parent = subprocess.Popen(
        [sys.executable, str(script)], stdout=subprocess.PIPE, text=True, env=child_env()
    )
    try:
        deadline = time.monotonic() + 60
        while len(workers := _children(parent.pid)) < 2 and time.monotonic() < deadline:
            time.sleep(0.05)
        assert len(workers) == 2
        parent.send_signal(signal.SIGINT)  # to the parent alone: its workers search on
        out, _ = parent.communicate(timeout=60)  # the searches would run 600 s
    finally:
        parent.kill()
    assert out == "interrupted, workers left: 0\n"
    assert not any(Path(f"/proc/{pid}").exists() for pid in workers)
