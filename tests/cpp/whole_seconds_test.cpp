#include "penalizer/penalizer.hpp"
#include "penalties/time/whole_seconds.hpp"
#include "test_support.hpp"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace ambling_heron {
namespace {

// n locations with one window [at, at] each, the same job and the same travel everywhere.
TimeScheduler uniform(std::size_t n,
                      std::int64_t at,
                      std::int64_t job,
                      std::int64_t travel,
                      std::optional<OperationTimes> hours = std::nullopt) {
    TimeScheduler scheduler;
    scheduler.operation_times = hours;
    scheduler.duration_matrix =
        RaggedRows<Duration>(n, std::vector<Duration>(n, Duration::of_seconds(travel)));
    scheduler.job_durations.assign(n, Duration::of_seconds(job));
    scheduler.time_windows.assign(n, TimeWindows{{TimeWindow(Instant{at, 0}, Instant{at, 0})}});
    return scheduler;
}

// The same with J = T = 1000 and windows [0, 0], but location 0's, which ends at `end`.
TimeScheduler
far_window(std::size_t n, std::int64_t end, std::optional<OperationTimes> hours = std::nullopt) {
    TimeScheduler scheduler = uniform(n, 0, 1000, 1000, hours);
    scheduler.time_windows[0] = TimeWindows{{TimeWindow(Instant{0, 0}, Instant{end, 0})}};
    return scheduler;
}

struct BoundCase {
    std::string name;
    TimeScheduler scheduler;
    bool exact;  // whole seconds are exact: no schedule can leave the ranges

    // By name: gtest would otherwise print the case's bytes, padding included.
    friend std::ostream& operator<<(std::ostream& out, const BoundCase& c) { return out << c.name; }
};

class WholeSecondBound : public ::testing::TestWithParam<BoundCase> {};

TEST_P(WholeSecondBound, HoldsJustInsideAndNotJustOutside) {
    const BoundCase& c = GetParam();
    const std::size_t n = c.scheduler.job_durations.size();
    EXPECT_EQ(WholeSecondSchedule::make(c.scheduler, n).has_value(), c.exact);
    if (c.exact && n == 1) {
        // Inside the bound the checked evaluation must not fail either.
        const Penalizer penalizer(DistanceMatrix{{{0}}}, c.scheduler);
        EXPECT_NO_THROW(penalizer.penalize(Route{0}, false));
    }
}

constexpr std::int64_t max = Instant::max_seconds;
const OperationTimes office(testing::clock(8), testing::clock(17));  // 9 h open, S = 3

INSTANTIATE_TEST_SUITE_P(
    WholeSeconds,
    WholeSecondBound,
    ::testing::Values(
        // Without hours one location's schedule ends by its window, its job and its travel: here
        // exactly at the last representable instant, which the evaluation reaches.
        BoundCase{"no hours just inside", uniform(1, 0, max - 1000, 1000), true},
        BoundCase{"no hours just outside", uniform(1, 0, max - 999, 1000), false},
        // With hours 08:00-17:00 each second open takes at most S = 3 on the wall clock; the
        // windows leave one night's wait and each location adds two: 3 * (J + T) + 3 * 86400.
        BoundCase{
            "hours just inside", uniform(1, 0, (max - 3 * 86'400) / 3 - 1000, 1000, office), true},
        BoundCase{
            "hours just outside", uniform(1, 0, (max - 3 * 86'400) / 3 - 999, 1000, office), false},
        // A thousand works late by up to 1000 jobs each: the lateness sum n * (end - earliest)
        // must fit a duration, 9223372036854775 s.
        BoundCase{
            "lateness sum just inside", uniform(1000, -5'000'000'000'000, 9'223'372'036, 0), true},
        BoundCase{"lateness sum just outside",
                  uniform(1000, -5'000'000'000'000, 9'223'372'037, 0),
                  false},
        // One window reaching far: the span E counts once, a work's second wait, and not once
        // per location, so 1000 locations end by 2 E + 1000 * (J + T) = 2 E + 2 * 10^6 without
        // hours, and with hours by 2 E + 86400 + 1000 * (3 * (J + T) + 2 * 86400).
        BoundCase{"far window just inside", far_window(1000, (max - 2'000'000) / 2), true},
        BoundCase{"far window just outside", far_window(1000, (max - 2'000'000) / 2 + 1), false},
        BoundCase{"far window under hours just inside",
                  far_window(1000, (max - 86'400 - 1000 * (6'000 + 2 * 86'400)) / 2, office),
                  true},
        BoundCase{"far window under hours just outside",
                  far_window(1000, (max - 86'400 - 1000 * (6'000 + 2 * 86'400)) / 2 + 1, office),
                  false}),
    testing::CaseName());

// Just outside, the bound is what a full evaluation meets: the travel back leaves the range.
TEST(WholeSeconds, JustOutsideWithoutHoursTheEvaluationFails) {
    const Penalizer penalizer(DistanceMatrix{{{0}}}, uniform(1, 0, max - 999, 1000));
    EXPECT_THROW_MSG(penalizer.penalize(Route{0}, false),
                     "adding a duration to a date-time overflowed");
}

// A work at a location whose one window fits its job takes its closed form without hours: from
// every start around the window (early, at its start, inside, at its end, past it), with jobs
// that fill the window or leave room and with zero-length windows, it ends where the action
// loop ends it, as late. A job longer than its window, or any under hours, takes the loop.
TEST(WholeSeconds, WorkInAFittingWindowEndsWhereTheLoopEndsIt) {
    std::mt19937_64 rng(3);
    for (int trial = 0; trial < 2000; ++trial) {
        const std::int64_t start = std::uniform_int_distribution<std::int64_t>(0, 100'000)(rng);
        const std::int64_t width = std::uniform_int_distribution<std::int64_t>(0, 3)(rng) == 0
                                       ? 0
                                       : std::uniform_int_distribution<std::int64_t>(1, 7200)(rng);
        const std::int64_t job = std::uniform_int_distribution<std::int64_t>(
            1, width + 2 + (trial % 3 == 0 ? 0 : 5000))(rng);
        std::optional<OperationTimes> hours;
        if (trial % 4 == 0) {
            hours = office;
        }
        TimeScheduler scheduler;
        scheduler.operation_times = hours;
        scheduler.duration_matrix = {{Duration{}}};
        scheduler.job_durations = {Duration::of_seconds(job)};
        scheduler.time_windows = {
            TimeWindows{{TimeWindow(Instant{start, 0}, Instant{start + width, 0})}}};
        const std::optional<WholeSecondSchedule> schedule = WholeSecondSchedule::make(scheduler, 1);
        ASSERT_TRUE(schedule);
        const OpenClock clock = OpenClock::of(hours);
        for (const std::int64_t at : {start - 10'000,
                                      start - 1,
                                      start,
                                      start + width / 2,
                                      start + width,
                                      start + width + 1,
                                      start + width + 90'000}) {
            WholeSecondState state{at, 7};
            schedule->work(state, scheduler, 0);
            std::int64_t lateness = 7;
            LatenessKeeper keep{clock, start + width, lateness};
            const std::int64_t end = simulate_action<WholeSeconds>(
                BasicAction<WholeSeconds>::work(job, scheduler.time_windows[0], 0, at),
                Hours(hours),
                keep);
            ASSERT_EQ(state.end, end)
                << "window " << start << "+" << width << " job " << job << " from " << at;
            ASSERT_EQ(state.lateness, lateness)
                << "window " << start << "+" << width << " job " << job << " from " << at;
        }
    }
}

// make reads each travel of the first n columns once: a fraction of a second in any of them
// leaves no schedule, one past them changes nothing, and the longest travel is the largest
// positive one among them (a travel of zero or less takes no time).
TEST(WholeSeconds, MakeReadsEveryTravelOfTheFirstColumns) {
    constexpr std::size_t n = 4;
    std::mt19937_64 rng(11);
    std::uniform_int_distribution<std::int64_t> seconds(-50, 1000);
    TimeScheduler scheduler = uniform(n, 0, 10, 0);
    std::int64_t longest = 0;
    std::vector<std::vector<Duration>> rows(n, std::vector<Duration>(n));
    for (auto& row : rows) {
        for (Duration& travel : row) {
            travel = Duration::of_seconds(seconds(rng));
            longest = std::max(longest, travel.seconds);
        }
        // A column past the first n, longer than any of them and with a fraction: not read.
        row.push_back(Duration{5000, 1});
    }
    scheduler.duration_matrix = rows;
    const std::optional<WholeSecondSchedule> schedule = WholeSecondSchedule::make(scheduler, n);
    ASSERT_TRUE(schedule);
    EXPECT_EQ(schedule->longest_travel(), longest);
    for (std::size_t a = 0; a < n; ++a) {
        for (std::size_t b = 0; b < n; ++b) {
            TimeScheduler fraction = scheduler;
            fraction.duration_matrix[a][b].nanos = 1;
            EXPECT_FALSE(WholeSecondSchedule::make(fraction, n)) << a << " -> " << b;
        }
    }
    TimeScheduler none = uniform(n, 0, 10, -5);
    EXPECT_EQ(WholeSecondSchedule::make(none, n)->longest_travel(), 0);
}

}  // namespace
}  // namespace ambling_heron
