"""Every example runs, on small inputs, and prints what it promises."""

import importlib.util
import os
import re
import subprocess
import sys
from pathlib import Path

import pytest
from conftest import child_env

EXAMPLES = Path(__file__).resolve().parents[1] / "examples"
DATA = Path(__file__).resolve().parents[1] / "data"


def run(*args, timeout=120):
    completed = subprocess.run(
        [sys.executable, *args],
        cwd=EXAMPLES,
        capture_output=True,
        text=True,
        timeout=timeout,
        env=child_env(PYTHONPATH=str(EXAMPLES)),
    )
    assert completed.returncode == 0, completed.stderr
    return completed.stdout


def test_demo_prints_route_and_schedule():
    out = run("demo.py")
    assert "distance:" in out and "iterations: 1," in out
    assert "Deliveries on Monday 2026-12-21" in out
    assert "08:00  08:01  work    Depot, Alcantara" in out  # only routes from the depot are on time
    assert "lateness 0 min" in out


def test_local_time_runs_on_the_los_angeles_wall_clock_across_the_change():
    out = run("local_time.py")
    assert "are 16:00-01:00 UTC, which span midnight;" in out
    assert "operation_times=(28800, 61200)" in out
    assert "Sat 08:00 PST  Sat 08:01 PST  work   Depot, Vernon" in out
    assert "lateness 0 s" in out
    # Every work within 08:00-17:00 local, in standard time on Saturday and daylight on Sunday.
    works = [line.split() for line in out.splitlines() if "  work  " in line]
    assert {(fields[0], fields[2]) for fields in works} == {("Sat", "PST"), ("Sun", "PDT")}
    assert all("08:00" <= fields[1] and fields[4] <= "17:00" for fields in works)
    wall, real = re.search(
        r"(\d+) h \d+ min on the wall clock.*, and (\d+) h \d+ min of real", out
    ).groups()
    assert int(wall) - int(real) == 1


def test_benchmark_instances_reach_known_values():
    out = run("benchmark_instances.py", "--time-limit", "1", "n20w20.001", "ftv33")
    rows = {line.split()[0]: line.split() for line in out.splitlines()[1:]}
    # n20w20.001: on time (lateness 0), and no cost below the proven optimum.
    assert rows["n20w20.001"][2] == "0"
    assert float(rows["n20w20.001"][3]) >= 378
    assert float(rows["ftv33"][3]) >= 1286


@pytest.mark.parametrize(
    "script, args, message",
    [
        ("benchmark_instances.py", ["nosuch"], "unknown instance 'nosuch'"),
        (
            "benchmark_instances.py",
            ["--data", "/nonexistent"],
            "no best_known.csv under /nonexistent",
        ),
        pytest.param(
            "cluster.py",
            ["nosuch"],
            "unknown instance 'nosuch'; known: berlin52, ",
            marks=pytest.mark.skipif(
                importlib.util.find_spec("distributed") is None, reason="needs the cluster extra"
            ),
        ),
    ],
)
def test_examples_fail_loudly_on_missing_data(script, args, message):
    completed = subprocess.run(
        [sys.executable, script, *args],
        cwd=EXAMPLES,
        capture_output=True,
        text=True,
        env={**os.environ, "PYTHONPATH": str(EXAMPLES)},
    )
    assert completed.returncode == 2
    assert message in completed.stderr


def test_tsptw_mapping_makes_the_known_tour_on_time():
    pytest.importorskip("vrplib")
    import ambling_heron
    from ambling_heron_tools.readers import read_tsptw

    instance = read_tsptw(DATA / "tsptw" / "dumas" / "n20w20.001.tsptw")
    tour_file = DATA / "tsptw" / "dumas" / "tours" / "n20w20.001.378.tour"
    numbers = tour_file.read_text().split("TOUR_SECTION")[1].split("-1")[0].split()
    tour = [int(x) - 1 for x in numbers]
    inputs = instance.solve_inputs(1000)
    # Relabel the locations in tour order, then evaluate the identity route only: a time limit of
    # -1 s has passed before the first descent, so the result is the identity route's schedule.
    reordered = {
        "distance_matrix": [[instance.matrix[a][b] for b in tour] for a in tour],
        "duration_matrix": [[inputs["duration_matrix"][a][b] for b in tour] for a in tour],
        "job_durations": [1] * len(tour),
        "time_windows": [inputs["time_windows"][a] for a in tour],
    }
    result = ambling_heron.solve(**reordered, time_limit=2**64 - 1)
    assert result.iterations == 0
    assert result.lateness == 0
    assert result.traveling_time == 378 * 1000


def test_parallel_solves_in_processes():
    out = run("parallel.py", "--workers", "2", "--time-limit", "1", "--instances", "2")
    assert "2 solves" in out and out.count("descents") == 2


@pytest.mark.skipif(importlib.util.find_spec("matplotlib") is None, reason="needs the plot extra")
def test_plot_writes_a_png(tmp_path):
    target = tmp_path / "day.png"
    out = run("plot_solution.py", str(target))
    assert "wrote" in out
    assert target.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"


@pytest.mark.skipif(
    importlib.util.find_spec("distributed") is None, reason="needs the cluster extra"
)
def test_cluster_keeps_the_best_of_several_solves_per_instance():
    # A local Dask cluster of two worker processes, two solves of 1 s for each instance.
    out = run(
        "cluster.py",
        "--workers",
        "2",
        "--restarts",
        "2",
        "--time-limit",
        "1",
        "n20w20.001",
        "berlin52",
        timeout=300,
    )
    rows = {line.split()[0]: line for line in out.splitlines()}
    assert "lateness    0" in rows["n20w20.001"] and "best of 2 solves" in rows["n20w20.001"]
    assert float(rows["berlin52"].split("cost")[1].split()[0]) >= 7542  # the known optimum
    assert "2 instances x 2 solves of 1 s" in out


def test_stop_times_follow_the_schedule():
    from instances import HOUR, at

    import ambling_heron
    from ambling_heron_tools import stops as stop_times

    # A job of zero (no events at all), one cut at closing time and resumed the next day, and
    # one that ends after its window.
    windows = [[(at(8), at(8))], [(at(9), at(12))], [(at(8), at(10))], [(at(13), at(14))]]
    jobs = [HOUR, 0, 10 * HOUR, 2 * HOUR]
    result = ambling_heron.solve(
        [[0, 1, 1, 1]] * 4, [[0, 600, 600, 600]] * 4, jobs, windows, (8 * HOUR, 17 * HOUR)
    )
    stops = stop_times(result, [[0, 600, 600, 600]] * 4, jobs, windows)
    assert [stop.location for stop in stops] == result.route
    assert stops[0].arrival == result.start_time
    assert sum(stop.lateness for stop in stops) == result.lateness > 0
    for stop, following in zip(stops, stops[1:], strict=False):
        assert stop.arrival <= stop.start <= stop.end <= following.arrival
    by_location = {stop.location: stop for stop in stops}
    assert by_location[1].arrival == by_location[1].start == by_location[1].end
    assert by_location[2].end - by_location[2].start > 10 * HOUR  # a night in between
    works = [ev._0.window for ev in result.schedule if type(ev).__name__ == "PyEvent_Work"]
    assert {stop.start for stop in stops if jobs[stop.location]} <= {start for start, _ in works}


def test_search_instances_compares_search_with_solve():
    out = run("search_instances.py", "--time-limit", "1", "n20w20.001", "ftv33")
    rows = [line.split() for line in out.splitlines()]
    assert [(row[0], row[1]) for row in rows] == [
        ("n20w20.001", "solve"),
        ("n20w20.001", "search"),
        ("ftv33", "solve"),
        ("ftv33", "search"),
    ]
    for row in rows:
        assert row[3] == "0" and float(row[7]) >= 0.0  # on time, and never below the best known
