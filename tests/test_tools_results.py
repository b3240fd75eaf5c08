"""Per-stop records, plain dicts and summaries of results, checked against the module's schedules."""

import pickle
from dataclasses import replace

import pytest
from instances import HOUR, TWO_STOPS, at

import ambling_heron
from ambling_heron_tools import Stop, as_result, rank, result_dict, stops, summary

MINUTE = 60
# Hours 08:00-17:00 and ten minutes between any two locations. Location 0's window is one instant
# and its job 1 h; location 1's job takes no time; location 2's job of 10 h does not fit Monday;
# location 3 opens at 11:00 on Tuesday.
NIGHT = dict(
    distance_matrix=[[0, 1, 1, 1]] * 4,
    duration_matrix=[[10 * MINUTE] * 4] * 4,
    job_durations=[HOUR, 0, 10 * HOUR, 2 * HOUR],
    time_windows=[[(at(8), at(8))], [(at(9), at(12))], [(at(8), at(10))], [(at(11, 1), at(14, 1))]],
    operation_times=(8 * HOUR, 17 * HOUR),
)


def test_stops_across_a_night_and_for_a_zero_job():
    # A limit that has passed before the first descent: the identity route's schedule.
    result = ambling_heron.solve(**NIGHT, time_limit=2**64 - 1)
    assert result.route == [0, 1, 2, 3]
    table = stops(result, NIGHT["duration_matrix"], NIGHT["job_durations"], NIGHT["time_windows"])
    assert table == [
        # Works 08:00-09:00, an hour past its window's end.
        Stop(0, at(8), at(8), at(9), 0, HOUR),
        # Reached at 09:10; a job of zero does nothing, not even wait.
        Stop(1, at(9, 0) + 10 * MINUTE, at(9) + 10 * MINUTE, at(9) + 10 * MINUTE, 0, 0),
        # Reached 09:20: 7 h 40 min until closing, the night of 15 h, 2 h 20 min on Tuesday until
        # 10:20, which is 24 h 20 min after the window's end.
        Stop(
            2,
            at(9) + 20 * MINUTE,
            at(9) + 20 * MINUTE,
            at(10, 1) + 20 * MINUTE,
            15 * HOUR,
            24 * HOUR + 20 * MINUTE,
        ),
        # Reached Tuesday 10:30, waits half an hour for 11:00, works until 13:00.
        Stop(3, at(10.5, 1), at(11, 1), at(13, 1), 30 * MINUTE, 0),
    ]
    assert sum(stop.lateness for stop in table) == result.lateness
    assert sum(stop.wait for stop in table) == result.waiting_time


def test_stops_of_a_searched_route_chain_and_add_up():
    result = ambling_heron.solve(**NIGHT)
    table = stops(result, NIGHT["duration_matrix"], NIGHT["job_durations"], NIGHT["time_windows"])
    assert [stop.location for stop in table] == result.route
    assert table[0].arrival == result.start_time
    assert sum(stop.lateness for stop in table) == result.lateness
    for stop, following in zip(table, table[1:], strict=False):
        assert stop.arrival <= stop.start <= stop.end < following.arrival
        assert (
            stop.end - stop.start - stop.wait + (stop.start - stop.arrival)
            == NIGHT["job_durations"][stop.location]
        )


def test_stops_refuse_a_result_without_a_schedule_or_other_inputs():
    with pytest.raises(ValueError, match="no schedule"):
        stops(ambling_heron.solve([[0]]), [[0]], [0], [[]])
    result = ambling_heron.solve(**NIGHT)
    with pytest.raises(ValueError, match="not the inputs|does not match"):
        stops(result, NIGHT["duration_matrix"], [2 * HOUR] * 4, NIGHT["time_windows"])


def test_result_dict_pickles_and_holds_every_figure():
    result = ambling_heron.solve(**TWO_STOPS)
    plain = result_dict(result)
    assert pickle.loads(pickle.dumps(plain)) == plain
    for name in (
        "route",
        "distance",
        "lateness",
        "duration",
        "working_time",
        "waiting_time",
        "traveling_time",
        "start_time",
        "end_time",
        "iterations",
    ):
        assert plain[name] == getattr(result, name), name
    assert plain["schedule"] == [
        {"kind": "work", "location": 1, "start": at(10), "end": at(12)},
        {"kind": "travel", "location": None, "start": at(12), "end": at(12.75)},
        {"kind": "work", "location": 0, "start": at(12.75), "end": at(13.75)},
        {"kind": "travel", "location": None, "start": at(13.75), "end": at(14.25)},
    ]
    assert result_dict(ambling_heron.solve([[0]]))["schedule"] is None


def test_rank_is_the_modules_order():
    # Route [1, 0] has the same lateness and traveling time as [0, 1] but a shorter duration.
    best = result_dict(ambling_heron.solve(**TWO_STOPS))
    worse = {**best, "duration": best["duration"] + 1, "distance": 0}
    assert rank(best) < rank(worse)
    plain = result_dict(ambling_heron.solve([[0, 2, 9], [1, 0, 6], [15, 7, 0]]))
    assert rank(plain) == (17,)  # distance alone without time inputs


def test_summary_is_one_line_with_the_figures():
    result = ambling_heron.solve(**TWO_STOPS)
    line = summary(result)
    assert line == summary(result_dict(result))
    assert "\n" not in line
    assert line.startswith(
        "2 stops, distance 2, lateness 0 s, duration 4 h 15 min, working 3 h 00 min, "
        "traveling 1 h 15 min, waiting 0 min 00 s, 1 descent in "
    )
    assert summary(ambling_heron.solve([[0, 2, 9], [1, 0, 6], [15, 7, 0]])).startswith(
        "3 stops, distance 17, 1 descent in "
    )


def test_one_result_type_from_a_module_result_a_dict_and_itself():
    solved = ambling_heron.solve(**NIGHT)
    result = as_result(solved)
    assert as_result(result) is result
    assert pickle.loads(pickle.dumps(result)) == result
    assert result.to_dict() == result_dict(solved)
    assert as_result(result_dict(solved)) == result
    assert result["distance"] == solved.distance and result.rank() == rank(result_dict(solved))
    with pytest.raises(KeyError):
        result["interrupted"]
    table = stops(solved, NIGHT["duration_matrix"], NIGHT["job_durations"], NIGHT["time_windows"])
    for same in (result, result_dict(solved)):
        assert (
            stops(same, NIGHT["duration_matrix"], NIGHT["job_durations"], NIGHT["time_windows"])
            == table
        )
        assert summary(same) == summary(solved)
    assert summary(replace(result, interrupted=True)).endswith(", interrupted")
