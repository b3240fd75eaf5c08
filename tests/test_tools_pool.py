"""Best of k solves in a real process pool: plain values back, failures with their messages."""

import pickle

from instances import HOUR, TWO_STOPS, at, random_matrix

import ambling_heron
from ambling_heron_tools import Failure, best_of, rank, solve_plain
from ambling_heron_tools.pool import best_of_outcomes


def test_best_of_keeps_the_best_by_the_modules_order():
    inputs = {"distance_matrix": random_matrix(30, seed=4)}
    outcome = best_of(inputs, k=2, time_limit=1, workers=2)
    assert outcome.failures == []
    assert len(outcome.results) == 2
    assert outcome.best == min(outcome.results, key=rank)
    assert sorted(outcome.best["route"]) == list(range(30))
    assert outcome.descents == sum(result["iterations"] for result in outcome.results) > 2


def test_failures_come_back_as_their_messages():
    # Location 1 has no windows: every restart that puts it first fails.
    failing = {**TWO_STOPS, "time_windows": [[(at(8), at(18))], []]}
    outcome = best_of(failing, k=2, time_limit=1, workers=2)
    assert outcome.best is None and outcome.results == []
    assert outcome.failures == ["index out of bounds: the len is 0 but the index is 0"] * 2


def test_solve_plain_turns_every_failure_into_a_value_that_pickles():
    failure = solve_plain({"distance_matrix": []})
    assert failure == Failure(
        "InternalError", "index out of bounds: the len is 0 but the index is 0"
    )
    assert pickle.loads(pickle.dumps(failure)) == failure
    assert solve_plain({"distance_matrix": [[0, 1.5], [1, 0]]}).kind == "TypeError"
    assert solve_plain(TWO_STOPS)["route"] == ambling_heron.solve(**TWO_STOPS).route


def test_ties_keep_the_first_and_failures_do_not_hide_results():
    first = solve_plain({"distance_matrix": [[0, 1], [1, 0]]})
    second = {**first, "iterations": 7}
    outcome = best_of_outcomes([Failure("InternalError", "boom"), first, second])
    assert outcome.best is first
    assert outcome.failures == ["boom"]
    late = solve_plain({**TWO_STOPS, "job_durations": [HOUR, 9 * HOUR]})
    assert best_of_outcomes([late, solve_plain(TWO_STOPS)]).best["lateness"] == 0
