"""Checked by mypy --strict (make test), not run: what the stub must accept and refuse.

Every call below that has no `type: ignore` must type-check; each ignored one must be an error,
which --warn-unused-ignores (part of --strict) turns into a failure when the stub lets it pass.
"""

from __future__ import annotations

import numpy as np
import numpy.typing as npt

from ambling_heron import solve

square: npt.NDArray[np.int64] = np.array([[0, 1], [1, 0]], dtype=np.int64)
narrow = np.asfortranarray(square.astype(np.uint16))
day = 1_704_067_200
floats: npt.NDArray[np.float64] = np.array([[0.0, 1.5], [1.5, 0.0]])
flags: npt.NDArray[np.bool_] = np.array([[False, True], [True, False]])
window_array = np.array([[[day, day + 60]], [[day, day + 60]]])  # shape (n, 1, 2)

solve(square)
solve(
    narrow, narrow, np.array([60, 60], dtype=np.int32), [[(day, day + 3600)], [(day, day + 7200)]]
)
solve(((0, 1), (1, 0)), time_limit=np.int64(1))
solve([range(2), range(2)], job_durations=range(2), time_windows=[[(day, day)]] * 2)
solve([[np.uint8(0), True], [1, 0]], operation_times=(8 * 3600, np.int32(17 * 3600)))

solve([[0.0, 1.5], [1.5, 0.0]])  # type: ignore[list-item]
solve([[0, 1], [1, 0]], time_windows=[[[day, day]]])  # type: ignore[list-item]
solve([[0, 1], [1, 0]], operation_times=[0, 3600])  # type: ignore[arg-type]
solve([[0, 1], [1, 0]], job_durations=["60", "60"])  # type: ignore[list-item]
solve([[0, 1], [1, 0]], time_limit=1.5)  # type: ignore[arg-type]
solve(floats)  # type: ignore[arg-type]
solve(square, square, [60, 60], window_array)  # type: ignore[arg-type]
solve(flags)  # type: ignore[arg-type]
