/*
 * Checks how Penalizer turns a route into a Solution and how it ranks two of them. The first tests
 * give it no scheduler, so penalize only looks up legs and sums them, including the leg that
 * closes the tour. The comparison test then feeds is_better hand-made figures, with and without a
 * scheduler. The last test runs a full time simulation through penalize and inspects the report it
 * attaches.
 */
#include "penalizer/penalizer.hpp"
#include "test_support.hpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <optional>

namespace ambling_heron {
namespace {

using testing::at;
using testing::hours;

// Asymmetric: every entry distinct, so each route reads its own legs.
DistanceMatrix asymmetric() {
    // Row 0 holds units, row 1 tens and row 2 hundreds, so a sum shows which rows were read. The
    // diagonal is nonzero because a tour of one location reads it.
    return DistanceMatrix{{{1, 2, 3}, {40, 50, 60}, {700, 800, 900}}};
}

TEST(Penalizer, DistanceOfTheClosedTour) {
    const Penalizer penalizer(asymmetric(), std::nullopt);
    // The last location leads back to the first: entry [0][1] is 2 and the closing entry [1][0] is
    // 40.
    EXPECT_EQ(penalizer.penalize({0, 1}, false).distance, 2u + 40u);
    EXPECT_EQ(penalizer.penalize({1, 0}, false).distance, 40u + 2u);
    EXPECT_EQ(penalizer.penalize({0, 1, 2}, false).distance, 2u + 60u + 700u);
    // The reversed tour costs 843 against 762 forwards, so swapping row and column would be
    // noticed.
    EXPECT_EQ(penalizer.penalize({2, 1, 0}, false).distance, 800u + 40u + 3u);
    EXPECT_EQ(penalizer.penalize({2}, false).distance, 900u);
    EXPECT_FALSE(penalizer.penalize({0, 1, 2}, false).time_report.has_value());
}

TEST(Penalizer, LookupsFailInLegOrder) {
    const Penalizer penalizer(DistanceMatrix{{{0, 1}, {1}}}, std::nullopt);
    // The matrix has two rows, so a length of 0 can only be that of the route.
    EXPECT_THROW_MSG(penalizer.penalize({}, false),
                     "index out of bounds: the len is 0 but the index is 0");
    EXPECT_THROW_MSG(penalizer.penalize({0, 2}, false),
                     "index out of bounds: the len is 2 but the index is 2");
    // Row 1 holds one entry; the leg 1 -> 1 reads index 1 of it.
    EXPECT_THROW_MSG(penalizer.penalize({1, 1}, false),
                     "index out of bounds: the len is 1 but the index is 1");
}

TEST(Penalizer, OverflowingToursSaturateAndRankLast) {
    const std::uint64_t half = std::uint64_t{1} << 63;
    // The identity tour sums to 2^64 + 1, which would wrap to 1.
    const Penalizer penalizer(DistanceMatrix{{{0, half, 1}, {1, 0, half}, {1, 1, 0}}},
                              std::nullopt);
    const Solution wrapped = penalizer.penalize({0, 1, 2}, false);
    EXPECT_TRUE(wrapped.distance_overflow);
    EXPECT_EQ(wrapped.distance, UINT64_MAX);
    // Legs 2 -> 1, 1 -> 0 and 0 -> 2 cost 1 each.
    const Solution fits = penalizer.penalize({2, 1, 0}, false);
    EXPECT_EQ(fits.distance, 3u);
    // A wrapped distance of 1 would beat 3, so this ranking depends on the overflow being
    // detected.
    EXPECT_TRUE(penalizer.is_better(fits, wrapped));
    EXPECT_FALSE(penalizer.is_better(wrapped, fits));
    // Two saturated tours tie.
    const Solution also_wrapped = penalizer.penalize({1, 2, 0}, false);
    EXPECT_FALSE(penalizer.is_better(also_wrapped, wrapped));
    EXPECT_FALSE(penalizer.is_better(wrapped, also_wrapped));
}

// Fills in just what is_better compares and leaves the route and the other fields at their
// defaults. Distance comes first here although it is compared last.
Solution with_figures(std::uint64_t distance,
                      Duration lateness,
                      Duration traveling,
                      Duration duration,
                      Duration waiting) {
    Solution solution;
    solution.distance = distance;
    TimeReport report;
    report.lateness = lateness;
    report.traveling_time = traveling;
    report.duration = duration;
    report.waiting_time = waiting;
    solution.time_report = report;
    return solution;
}

TEST(Penalizer, ComparesLatenessTravelDurationWaitingThenDistance) {
    const Penalizer timed(asymmetric(), TimeScheduler{});
    const Duration one = hours(1);
    const Duration two = hours(2);
    const Solution base = with_figures(10, one, one, one, one);
    EXPECT_FALSE(timed.is_better(base, base));
    // In each of these four lines the figures before the deciding one tie at one hour, the
    // deciding one is zero, and all later ones are worse than in base. A comparison in another
    // order would fail.
    EXPECT_TRUE(timed.is_better(with_figures(99, Duration{}, two, two, two), base));
    EXPECT_TRUE(timed.is_better(with_figures(99, one, Duration{}, two, two), base));
    EXPECT_TRUE(timed.is_better(with_figures(99, one, one, Duration{}, two), base));
    EXPECT_TRUE(timed.is_better(with_figures(99, one, one, one, Duration{}), base));
    EXPECT_TRUE(timed.is_better(with_figures(9, one, one, one, one), base));
    EXPECT_FALSE(timed.is_better(base, with_figures(9, one, one, one, one)));
    // Sub-second parts count after whole seconds.
    EXPECT_TRUE(timed.is_better(with_figures(99, Duration{0, 5}, one, one, one),
                                with_figures(1, Duration{0, 6}, one, one, one)));

    // Without a scheduler the time figures are ignored: distance 9 beats 10 although every time is
    // longer.
    const Penalizer plain(asymmetric(), std::nullopt);
    EXPECT_TRUE(plain.is_better(with_figures(9, two, two, two, two), base));
}

TEST(Penalizer, RecordsEventsOnlyWhenAsked) {
    TimeScheduler scheduler{std::nullopt,
                            {{hours(0), hours(1), hours(1)},
                             {hours(1), hours(0), hours(1)},
                             {hours(1), hours(1), hours(0)}},
                            {hours(1), hours(1), hours(1)},
                            {TimeWindows{{TimeWindow{at(8), at(9)}}},
                             TimeWindows{{TimeWindow{at(8), at(20)}}},
                             TimeWindows{{TimeWindow{at(8), at(20)}}}}};
    const Penalizer penalizer(asymmetric(), std::move(scheduler));
    const Solution quiet = penalizer.penalize({0, 1, 2}, false);
    ASSERT_TRUE(quiet.time_report.has_value());
    // Capacity, unlike size, also shows that no storage was reserved.
    EXPECT_EQ(quiet.time_report->schedule.capacity(), 0u);
    const Solution recorded = penalizer.penalize({0, 1, 2}, true);
    EXPECT_EQ(recorded.time_report->schedule.size(), 6u);  // work and travel at each stop
    EXPECT_EQ(recorded.time_report->end_time, quiet.time_report->end_time);
    // Three jobs and three travels of one hour each follow one another from 08:00, and the windows
    // cause no waiting.
    EXPECT_EQ(recorded.time_report->end_time, at(14));
}

}  // namespace
}  // namespace ambling_heron
