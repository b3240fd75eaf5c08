"""Input families that push the search off its usual paths: windows that reach centuries ahead,
"no road" sentinels among the distances or the travel times, entries past 32 bits, and jobs of
tens of thousands of years. Each is a function of the size and a seed that
returns the keyword arguments of ambling_heron.solve.
"""

from __future__ import annotations

import random
from collections.abc import Callable

MONDAY = 1_704_067_200
LAST_SECOND_OF_9999 = 253_402_300_799
YEAR = 365 * 86_400
OFFICE = (8 * 3600, 17 * 3600)


def uniform_matrix(n: int, seed: int, low: int, high: int) -> list[list[int]]:
    rng = random.Random(seed)
    return [[0 if a == b else rng.randint(low, high) for b in range(n)] for a in range(n)]


def day(
    n: int,
    seed: int,
    windows: list[list[tuple[int, int]]] | None = None,
    jobs: list[int] | None = None,
    hours: tuple[int, int] | None = OFFICE,
) -> dict[str, object]:
    """Legs of 1 to 60 minutes (distances the same), jobs of 10 minutes, windows 08:00-18:00."""
    legs = uniform_matrix(n, seed, 60, 3600)
    return {
        "distance_matrix": legs,
        "duration_matrix": legs,
        "job_durations": jobs if jobs is not None else [600] * n,
        "time_windows": windows
        if windows is not None
        else [[(MONDAY + 8 * 3600, MONDAY + 18 * 3600)] for _ in range(n)],
        "operation_times": hours,
    }


def open_until_9999(n: int) -> list[list[tuple[int, int]]]:
    """The day's windows, but location 0's stays open until the last second of 9999."""
    windows = [[(MONDAY + 8 * 3600, MONDAY + 18 * 3600)] for _ in range(n)]
    windows[0] = [(MONDAY + 8 * 3600, LAST_SECOND_OF_9999)]
    return windows


def far_window(n: int, seed: int = 2) -> dict[str, object]:
    """A day whose location 0 stays open until 9999 (datetime.max)."""
    return day(n, seed, open_until_9999(n))


def centuries(n: int, seed: int = 2) -> dict[str, object]:
    """Every window 300 years long."""
    return day(n, seed, [[(MONDAY + 8 * 3600, MONDAY + 8 * 3600 + 300 * YEAR)] for _ in range(n)])


def several_far(n: int, seed: int = 2) -> dict[str, object]:
    """Three windows per location: a day within a month, a day 1,000 years on, the last of 9999."""
    rng = random.Random(seed)
    windows = []
    for _ in range(n):
        start = MONDAY + rng.randint(0, 30) * 86_400
        windows.append(
            [
                (start + 8 * 3600, start + 18 * 3600),
                (start + 1000 * YEAR, start + 1000 * YEAR + 86_400),
                (LAST_SECOND_OF_9999 - 86_400, LAST_SECOND_OF_9999),
            ]
        )
    return day(n, seed, windows)


def far_zero_jobs(n: int, seed: int = 2) -> dict[str, object]:
    return day(n, seed, open_until_9999(n), jobs=[0] * n)


def far_one_open_second(n: int, seed: int = 2) -> dict[str, object]:
    return day(n, seed, open_until_9999(n), hours=(8 * 3600, 8 * 3600 + 1))


def far_without_hours(n: int, seed: int = 2) -> dict[str, object]:
    return day(n, seed, open_until_9999(n), hours=None)


def huge_jobs(n: int, seed: int = 2) -> dict[str, object]:
    """Jobs of 10^11 s (3,170 years) at 8 locations, without hours: every schedule ends near the
    year 27,000, and most works are late by millennia. (Under daily hours a job whose bound
    leaves the instant range lasts 5 * 10^7 days or more, and recording its schedule takes
    minutes and gigabytes: no figure of the search.)"""
    jobs = [600] * n
    for k in range(0, min(n, 8)):
        jobs[k] = 10**11
    return day(n, seed, jobs=jobs, hours=None)


def travel_sentinels(n: int, seed: int = 2) -> dict[str, object]:
    """'No road' in the travel times: every 7th leg out of each location takes 950 years, so that
    the longest legs out of n locations sum past the instant range from n = 276 on."""
    legs = uniform_matrix(n, seed, 60, 3600)
    for a in range(n):
        for b in range(n):
            if a != b and (a + b) % 7 == 0:
                legs[a][b] = 3 * 10**10
    return {**day(n, seed), "duration_matrix": legs}


def legs_of_1e17(n: int, seed: int = 2) -> dict[str, object]:
    """Distances alone, every 7th row all 10^17: every tour passes 2^64 - 1 from n = 1,291 on,
    and the call then fails."""
    legs = uniform_matrix(n, seed, 1, 1000)
    for a in range(0, n, 7):
        legs[a] = [0 if b == a else 10**17 for b in range(n)]
    return {"distance_matrix": legs}


def no_road(n: int, seed: int = 2, every: int = 7) -> dict[str, object]:
    """Distances alone, every 7th leg out of each location 10^17 among legs of up to 1,000: tours
    that avoid them fit in 64 bits, n times the largest does not. (From n = 1,291 on, the routes
    the search starts from pass 2^64 - 1, and rank alike with every tour one move away: the
    call fails unless a restart finds one that fits.)"""
    legs = uniform_matrix(n, seed, 1, 1000)
    for a in range(n):
        for b in range(n):
            if a != b and (a + b) % every == 0:
                legs[a][b] = 10**17
    return {"distance_matrix": legs}


def past_32_bits(n: int, seed: int = 2) -> dict[str, object]:
    """Distances alone between 2^32 and 2^33."""
    return {"distance_matrix": uniform_matrix(n, seed, 2**32, 2**33)}


FAMILIES: dict[str, Callable[..., dict[str, object]]] = {
    "one window to 9999": far_window,
    "windows of 300 years": centuries,
    "legs of 10^17 on every 7th row": legs_of_1e17,
    "entries past 32 bits": past_32_bits,
    "no road: every 7th leg 10^17": no_road,
    "travel of 950 years on every 7th leg": travel_sentinels,
    "three windows, the last in 9999": several_far,
    "to 9999, jobs of zero": far_zero_jobs,
    "to 9999, one open second a day": far_one_open_second,
    "to 9999, no hours": far_without_hours,
    "jobs of 10^11 s at 8 locations": huge_jobs,
}
