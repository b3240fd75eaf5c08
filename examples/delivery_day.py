"""A day of deliveries in Lisbon: a dozen stops with time windows and 08:00-17:00 hours.

Lisbon keeps UTC in winter, so the UTC timestamps the module works in read directly as the
local clock. Distances are straight-line metres; travel durations assume 20 km/h in town.
"""

from __future__ import annotations

import math
from dataclasses import dataclass
from datetime import datetime, timezone

from ambling_heron_tools import SolveInputs

DAY = datetime(2026, 12, 21, tzinfo=timezone.utc)  # a Monday
SPEED_M_PER_S = 20_000 / 3600
OPERATING_HOURS = (8 * 3600, 17 * 3600)  # seconds after midnight


@dataclass(frozen=True)
class Stop:
    name: str
    lat: float
    lon: float
    job_minutes: int
    opens: str  # HH:MM on DAY
    closes: str


STOPS = [
    # The depot is open for one minute at 08:00, so only routes that start there are on time.
    Stop("Depot, Alcantara", 38.7039, -9.1770, 1, "08:00", "08:01"),
    Stop("Bakery, Baixa", 38.7114, -9.1366, 10, "08:30", "10:00"),
    Stop("Pharmacy, Chiado", 38.7108, -9.1420, 15, "09:00", "12:00"),
    Stop("Cafe, Alfama", 38.7115, -9.1300, 10, "08:00", "11:00"),
    Stop("Bookshop, Principe Real", 38.7168, -9.1486, 20, "10:00", "13:00"),
    Stop("Clinic, Avenidas Novas", 38.7369, -9.1452, 15, "13:00", "16:00"),
    Stop("Office, Saldanha", 38.7347, -9.1453, 25, "09:00", "17:00"),
    Stop("Florist, Campo de Ourique", 38.7176, -9.1655, 10, "11:00", "14:00"),
    Stop("Hotel, Belem", 38.6979, -9.2063, 20, "14:00", "16:30"),
    Stop("School, Benfica", 38.7496, -9.1955, 15, "08:00", "09:30"),
    Stop("Market, Arroios", 38.7271, -9.1355, 30, "12:00", "15:00"),
    Stop("Gallery, Marvila", 38.7467, -9.1020, 20, "14:00", "17:00"),
    Stop("Studio, Graca", 38.7175, -9.1310, 10, "15:00", "16:30"),
]


def metres(a: Stop, b: Stop) -> int:
    """Great-circle distance, rounded to whole metres."""
    la1, lo1, la2, lo2 = map(math.radians, (a.lat, a.lon, b.lat, b.lon))
    h = (
        math.sin((la2 - la1) / 2) ** 2
        + math.cos(la1) * math.cos(la2) * math.sin((lo2 - lo1) / 2) ** 2
    )
    return round(2 * 6_371_000 * math.asin(math.sqrt(h)))


def at(clock: str) -> int:
    """Unix seconds of a HH:MM clock time on DAY."""
    hours, minutes = map(int, clock.split(":"))
    return int(DAY.timestamp()) + hours * 3600 + minutes * 60


def inputs() -> SolveInputs:
    """The keyword arguments of solve() for this day."""
    distance = [[metres(a, b) for b in STOPS] for a in STOPS]
    return {
        "distance_matrix": distance,
        "duration_matrix": [[round(d / SPEED_M_PER_S) for d in row] for row in distance],
        "job_durations": [stop.job_minutes * 60 for stop in STOPS],
        "time_windows": [[(at(stop.opens), at(stop.closes))] for stop in STOPS],
        "operation_times": OPERATING_HOURS,
    }


def clock(unix_seconds: int) -> str:
    """The local (here: UTC) clock time of a Unix timestamp."""
    return datetime.fromtimestamp(unix_seconds, timezone.utc).strftime("%H:%M")


def minutes(seconds: int | None) -> str:
    return "-" if seconds is None else f"{seconds // 60} min"
