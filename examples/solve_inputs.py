"""The keyword arguments of ambling_heron.solve(), as a type for the examples."""

from __future__ import annotations

from typing import TypedDict


class SolveInputs(TypedDict, total=False):
    distance_matrix: list[list[int]]
    duration_matrix: list[list[int]]  # seconds
    job_durations: list[int]  # seconds
    time_windows: list[list[tuple[int, int]]]  # Unix seconds, both ends inclusive
    operation_times: tuple[int, int]  # seconds after midnight UTC
