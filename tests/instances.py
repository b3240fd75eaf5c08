"""Small hand-made instances shared by the tests."""

HOUR = 3600
MONDAY = 1_704_067_200  # 2024-01-01 00:00:00 UTC, a Monday


def at(hours: float, day: int = 0) -> int:
    """Unix seconds of a clock time (hours after midnight) on MONDAY plus `day` days."""
    return MONDAY + day * 86_400 + round(hours * HOUR)


SQUARE = [
    [0, 1, 2, 1],
    [1, 0, 1, 2],
    [2, 1, 0, 1],
    [1, 2, 1, 0],
]
"""Four corners of a unit square, diagonals 2: the best tour goes round the edge, length 4."""

CROSSED = [
    [0, 1, 5, 1, 5],
    [1, 0, 1, 5, 5],
    [5, 1, 0, 5, 1],
    [1, 5, 5, 0, 1],
    [5, 5, 1, 1, 0],
]
"""Five locations whose cheap legs form the cycle 0-1-2-4-3-0 (length 5); the identity tour
0-1-2-3-4 uses two expensive legs (length 13), so the descent must improve on it."""

TWO_STOPS = dict(
    distance_matrix=[[0, 1], [1, 0]],
    duration_matrix=[[0, HOUR // 2], [3 * HOUR // 4, 0]],
    job_durations=[HOUR, 2 * HOUR],
    time_windows=[[(at(8), at(18))], [(at(10), at(12))]],
)
"""Jobs of 1 h and 2 h, travel 30 min there and 45 min back, windows 8-18 and 10-12. Starting at
location 1 avoids a 30 min wait, so [1, 0] beats [0, 1] on duration."""


def random_matrix(n: int, seed: int, high: int = 1000) -> list[list[int]]:
    """A seeded asymmetric matrix with entries 1..high and a zero diagonal."""
    import random

    rng = random.Random(seed)
    return [[0 if a == b else rng.randint(1, high) for b in range(n)] for a in range(n)]


def tour_distance(matrix: list[list[int]], route: list[int]) -> int:
    """The closed tour's length, return leg included."""
    return sum(matrix[a][b] for a, b in zip(route, route[1:] + route[:1], strict=False))
