"""Local time: wall-clock seconds in, aware datetimes out, and the hour a change of offset slips."""

import pickle
from datetime import date, datetime, time, timedelta, timezone
from zoneinfo import ZoneInfo

import pytest

import ambling_heron
from ambling_heron_tools import LocalClock, LocalEvent, LocalStop, as_result

HOUR = 3600
LA = ZoneInfo("America/Los_Angeles")
UTC = timezone.utc


def real(event):
    """The real time an event of local datetimes takes (aware datetimes of one zone subtract on
    the wall clock)."""
    return event.end.astimezone(UTC) - event.start.astimezone(UTC)


@pytest.mark.parametrize("zone", ["America/Los_Angeles", "Asia/Tokyo", "Europe/Lisbon"])
def test_local_hours_are_seconds_after_local_midnight_whatever_the_zone(zone):
    # 08:00-17:00 is 16:00-01:00 UTC in Los Angeles and 23:00-08:00 UTC in Tokyo, both refused
    # by the module; on the wall clock they are the same pair everywhere.
    assert LocalClock(zone).hours(time(8), time(17)) == (8 * HOUR, 17 * HOUR)
    assert LocalClock(zone).hours(time(0), time(23, 59, 59)) == (0, 86_399)


@pytest.mark.parametrize(
    "start, end, message",
    [
        (
            time(22),
            time(6),
            "hours 22:00:00-06:00:00 cannot span midnight: they must open and close on the same "
            "day (close at 23:59:59 for midnight)",
        ),
        (
            time(8),
            time(0),
            "hours 08:00:00-00:00:00 cannot span midnight: they must open and close on the same "
            "day (close at 23:59:59 for midnight)",
        ),
        (
            time(8),
            time(8),
            "hours 08:00:00-08:00:00 cannot span midnight: they must open and close on the same "
            "day (close at 23:59:59 for midnight)",
        ),
        (
            time(8, tzinfo=UTC),
            time(17),
            "08:00:00+00:00 has a time zone: give the local wall time without one",
        ),
    ],
)
def test_hours_that_the_module_would_refuse_are_refused_here(start, end, message):
    with pytest.raises(ValueError) as excinfo:
        LocalClock("Asia/Tokyo").hours(start, end)
    assert str(excinfo.value) == message


def test_seconds_read_the_local_wall_time_as_utc():
    clock = LocalClock("America/Los_Angeles")
    nine = datetime(1970, 1, 1, 9) - datetime(1970, 1, 1)
    monday = (date(2026, 3, 9) - date(1970, 1, 1)).days * 86_400
    # 09:00 PDT on Monday 2026-03-09, written in the zone, in UTC and in Tokyo, is one instant.
    for moment in (
        datetime(2026, 3, 9, 9, tzinfo=LA),
        datetime(2026, 3, 9, 16, tzinfo=UTC),
        datetime(2026, 3, 10, 1, tzinfo=ZoneInfo("Asia/Tokyo")),
    ):
        assert clock.seconds(moment) == monday + nine.seconds
    assert clock.at(date(2026, 3, 9), time(9)) == monday + nine.seconds
    assert (
        clock.seconds(datetime(2026, 3, 9, 9, 0, 59, 999_999, tzinfo=LA)) == monday + 9 * HOUR + 59
    )
    assert clock.window(
        datetime(2026, 3, 9, 9, tzinfo=LA), datetime(2026, 3, 9, 12, tzinfo=LA)
    ) == (
        monday + 9 * HOUR,
        monday + 12 * HOUR,
    )


def test_naive_datetimes_and_unknown_zones_are_refused():
    clock = LocalClock("Europe/Lisbon")
    with pytest.raises(ValueError) as excinfo:
        clock.seconds(datetime(2026, 12, 21, 8))
    assert str(excinfo.value) == (
        "2026-12-21T08:00:00 has no time zone: give tzinfo=ZoneInfo('Europe/Lisbon') for a local "
        "time, or timezone.utc"
    )
    with pytest.raises(TypeError, match="expected an aware datetime, got date"):
        clock.seconds(date(2026, 12, 21))  # type: ignore[arg-type]
    with pytest.raises(ValueError) as excinfo:
        LocalClock("Europe/Lisbom")
    assert str(excinfo.value) == (
        "unknown time zone 'Europe/Lisbom': expected an IANA name such as 'Europe/Lisbon' "
        "(where the system has no zone database, pip install tzdata)"
    )


# Every change of 2026 in both zones, each with an hour of wall time either side of it.
CHANGES = [
    ("America/Los_Angeles", datetime(2026, 3, 8, 10, tzinfo=UTC)),  # 02:00 PST -> 03:00 PDT
    ("America/Los_Angeles", datetime(2026, 11, 1, 9, tzinfo=UTC)),  # 02:00 PDT -> 01:00 PST
    ("Europe/Lisbon", datetime(2026, 3, 29, 1, tzinfo=UTC)),  # 01:00 WET -> 02:00 WEST
    ("Europe/Lisbon", datetime(2026, 10, 25, 1, tzinfo=UTC)),  # 02:00 WEST -> 01:00 WET
]


@pytest.mark.parametrize("zone, change", CHANGES)
def test_every_real_instant_around_a_change_goes_there_and_back(zone, change):
    clock = LocalClock(zone)
    for minutes in range(-180, 181, 10):
        moment = (change + timedelta(minutes=minutes)).astimezone(clock.zone)
        fold = moment.fold  # the second reading of a repeated wall time is fold 1
        back = clock.datetime(clock.seconds(moment), fold=fold)
        assert back == moment and back.utcoffset() == moment.utcoffset()
        assert back.tzinfo is clock.zone


@pytest.mark.parametrize(
    "zone, wall, fold, expected",
    [
        # Spring: 02:30 is skipped; it reads as the clocks show after the change, or (fold 1) as
        # they showed before it.
        ("America/Los_Angeles", datetime(2026, 3, 8, 2, 30), 0, "2026-03-08T03:30:00-07:00"),
        ("America/Los_Angeles", datetime(2026, 3, 8, 2, 30), 1, "2026-03-08T01:30:00-08:00"),
        # Autumn: 01:30 happens twice, first in daylight time.
        ("America/Los_Angeles", datetime(2026, 11, 1, 1, 30), 0, "2026-11-01T01:30:00-07:00"),
        ("America/Los_Angeles", datetime(2026, 11, 1, 1, 30), 1, "2026-11-01T01:30:00-08:00"),
        ("Europe/Lisbon", datetime(2026, 3, 29, 1, 30), 0, "2026-03-29T02:30:00+01:00"),
        ("Europe/Lisbon", datetime(2026, 10, 25, 1, 30), 1, "2026-10-25T01:30:00+00:00"),
    ],
)
def test_wall_times_a_change_skips_or_repeats(zone, wall, fold, expected):
    clock = LocalClock(zone)
    seconds = clock.seconds(wall.replace(tzinfo=clock.zone))
    assert clock.datetime(seconds, fold=fold).isoformat() == expected


def test_a_window_that_ends_before_it_starts_on_the_wall_clock_is_refused():
    clock = LocalClock(LA)
    start = datetime(2026, 11, 1, 1, 50, tzinfo=LA)  # daylight time
    end = datetime(2026, 11, 1, 1, 10, fold=1, tzinfo=LA)  # 20 min later, in standard time
    assert end.astimezone(UTC) - start.astimezone(UTC) == timedelta(minutes=20)
    with pytest.raises(ValueError, match="^the window ends at 2026-11-01T01:10:00-08:00 before"):
        clock.window(start, end)


def night_run(clock, day, hours=None):
    """One job of an hour from 22:00 on `day`, then a travel of 6 h through the night and back."""
    start = clock.at(day, time(22))
    return ambling_heron.solve(
        [[0, 1], [1, 0]],
        [[0, 6 * HOUR], [6 * HOUR, 0]],
        [HOUR, HOUR],
        [[(start, start)], [(start, start + 86_400)]],
        hours,
        time_limit=2**64 - 1,  # passed before the first descent: the identity route
    )


@pytest.mark.parametrize(
    "zone, day, real_hours",
    [
        ("America/Los_Angeles", date(2026, 3, 7), 5),  # the clocks go forward: 6 h of wall time
        ("America/Los_Angeles", date(2026, 11, 1) - timedelta(days=1), 7),  # back: 6 h is 7 h
        ("Europe/Lisbon", date(2026, 3, 28), 5),
        ("Europe/Lisbon", date(2026, 10, 24), 7),
        ("Asia/Tokyo", date(2026, 3, 7), 6),  # no change
    ],
)
def test_a_travel_through_a_change_slips_by_the_hour(zone, day, real_hours):
    clock = LocalClock(zone)
    result = night_run(clock, day)
    travel = clock.events(result)[1]
    assert travel.kind == "travel"
    assert (travel.start.hour, travel.end.hour) == (23, 5)  # 23:00 to 05:00 on the wall clock
    assert real(travel) == timedelta(hours=real_hours)
    assert travel.end - travel.start == timedelta(hours=6)  # one zone: wall-clock arithmetic


def test_operating_hours_keep_a_change_inside_the_nights_wait():
    # 08:00-17:00 in Los Angeles; the job of 10 h from 08:00 on Saturday 2026-03-07 works 9 h,
    # waits the night in which the clocks go forward, and works its last hour from 08:00 PDT.
    clock = LocalClock("America/Los_Angeles")
    saturday = clock.at(date(2026, 3, 7), time(8))
    result = ambling_heron.solve(
        [[0]],
        [[0]],
        [10 * HOUR],
        [[(saturday, saturday + 3 * 86_400)]],
        clock.hours(time(8), time(17)),
    )
    work, night, rest = clock.events(result)
    assert (work.kind, night.kind, rest.kind) == ("work", "wait", "work")
    assert (real(work), real(rest)) == (timedelta(hours=9), timedelta(hours=1))
    assert night.start.isoformat() == "2026-03-07T17:00:00-08:00"
    assert night.end.isoformat() == "2026-03-08T08:00:00-07:00"
    assert real(night) == timedelta(hours=14)  # the module counted 15 h
    assert result.waiting_time == 15 * HOUR


def test_spans_events_and_stops_of_any_result_in_local_time():
    clock = LocalClock("Asia/Tokyo")
    eight = clock.at(date(2026, 6, 1), time(8))
    inputs = dict(
        duration_matrix=[[0, 1800], [1800, 0]],
        job_durations=[HOUR, 2 * HOUR],
        time_windows=[[(eight, eight)], [(eight + 2 * HOUR, eight + 5 * HOUR)]],
    )
    result = ambling_heron.solve(
        [[0, 1], [1, 0]], **inputs, operation_times=clock.hours(time(8), time(17))
    )
    # 08:00-09:00 at 0, travel until 09:30, wait until 10:00, 10:00-12:00 at 1, back by 12:30.
    for same in (
        result,
        as_result(result),
        pickle.loads(pickle.dumps(as_result(result))),
        as_result(result).to_dict(),
    ):
        start, end = clock.span(same)
        assert (start.isoformat(), end.isoformat()) == (
            "2026-06-01T08:00:00+09:00",
            "2026-06-01T12:30:00+09:00",
        )
        assert [
            (event.kind, event.location, event.start.strftime("%H:%M"))
            for event in clock.events(same)
        ] == [
            ("work", 0, "08:00"),
            ("travel", None, "09:00"),
            ("wait", None, "09:30"),
            ("work", 1, "10:00"),
            ("travel", None, "12:00"),
        ]
        local = clock.stops(same, **inputs)
        assert local[1] == LocalStop(
            1,
            datetime(2026, 6, 1, 9, 30, tzinfo=clock.zone),
            datetime(2026, 6, 1, 10, tzinfo=clock.zone),
            datetime(2026, 6, 1, 12, tzinfo=clock.zone),
            1800,
            0,
        )
    assert isinstance(clock.events(result)[0], LocalEvent)
    with pytest.raises(ValueError, match="the result has no schedule"):
        clock.span(ambling_heron.solve([[0]]))


def test_a_clock_compares_hashes_and_pickles_by_its_zone():
    clock = LocalClock("Europe/Lisbon")
    assert clock == LocalClock(ZoneInfo("Europe/Lisbon")) != LocalClock("Europe/Madrid")
    assert {clock, LocalClock("Europe/Lisbon")} == {clock}
    assert pickle.loads(pickle.dumps(clock)) == clock
    assert repr(clock) == "LocalClock('Europe/Lisbon')"
    with pytest.raises(AttributeError):
        clock.zone = ZoneInfo("Europe/Madrid")  # a clock's hash is its zone's
