/*
 * Checks the range limits, sign handling and rounding of durations, instants and times of day.
 * Unsigned 64-bit inputs are read as two's complement before the range check, so a huge count can
 * stand for a small negative one. The nanosecond part of a duration counts forward from its
 * seconds even below zero, so {-2, 500'000'000} means -1.5 s. Many failures are matched by
 * message, which ties these tests to the error wording.
 */
#include "test_support.hpp"
#include "time/duration.hpp"
#include "time/instant.hpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace ambling_heron {
namespace {

TEST(Duration, FromSecondsReadsTwosComplementWithinMillisecondRange) {
    // The largest count of seconds whose milliseconds still fit a signed 64-bit integer:
    // 9223372036854775807 / 1000, rounded down.
    EXPECT_EQ(Duration::from_seconds(9'223'372'036'854'775).seconds, 9'223'372'036'854'775);
    EXPECT_EQ(Duration::from_seconds(UINT64_MAX).seconds, -1);  // read as -1
    // -9223372036854775 is the lower end, written as its unsigned bit pattern.
    EXPECT_EQ(Duration::from_seconds(static_cast<std::uint64_t>(-9'223'372'036'854'775)).seconds,
              -9'223'372'036'854'775);
    EXPECT_THROW_MSG(Duration::from_seconds(9'223'372'036'854'776),
                     "duration seconds out of bounds: 9223372036854776");
    // 2^63 reads as the most negative 64-bit value.
    EXPECT_THROW_MSG(Duration::from_seconds(9'223'372'036'854'775'808ULL),
                     "duration seconds out of bounds: -9223372036854775808");
}

TEST(Duration, SumsAreCheckedAgainstTheRange) {
    const Duration max = Duration::of_seconds(Duration::max_seconds);
    // The limit itself is a valid result, so the check may reject only sums beyond it.
    EXPECT_EQ(max + Duration{}, max);
    EXPECT_THROW_MSG(max + Duration::of_seconds(1), "adding two durations overflowed");
    EXPECT_THROW_MSG(Duration::of_seconds(-Duration::max_seconds) - Duration::of_seconds(1),
                     "subtracting two durations overflowed");
    // Nanosecond parts carry into whole seconds.
    EXPECT_EQ((Duration{1, 600'000'000} + Duration{0, 500'000'000}), (Duration{2, 100'000'000}));
    // 0 - 500'000'000 is negative, so one second is borrowed: 1 - 1 = 0 seconds and 500'000'000
    // ns.
    EXPECT_EQ((Duration{1, 0} - Duration{0, 500'000'000}), (Duration{0, 500'000'000}));
}

TEST(Duration, WholeSecondsAndMicrosecondsTruncateTowardZero) {
    EXPECT_EQ((Duration{90, 700'000'000}).whole_seconds(), 90);
    // The stored seconds are the floor, -2, so a negative value with a fraction needs one added to
    // truncate toward zero.
    EXPECT_EQ((Duration{-2, 500'000'000}).whole_seconds(), -1);  // -1.5 s
    EXPECT_EQ((Duration{1, 500'000'000}).whole_microseconds(), 1'500'000);
    // -2 * 1'000'000 + 500'000 = -1'500'000.
    EXPECT_EQ((Duration{-2, 500'000'000}).whole_microseconds(), -1'500'000);
    EXPECT_EQ((Duration{0, 1'999}).whole_microseconds(), 1);
    EXPECT_THROW_MSG(Duration::of_seconds(Duration::max_seconds).whole_microseconds(),
                     "a value was missing: the time taken does not fit in 64-bit microseconds");
}

TEST(Instant, UnixTimestampsBecomeInstantsWithinTheRange) {
    EXPECT_EQ(Instant::from_unix_seconds(0).time_of_day(), testing::clock(0));
    EXPECT_EQ(Instant::from_unix_seconds(86'399).time_of_day(), testing::clock(23, 59, 59));
    EXPECT_EQ(Instant::from_unix_seconds(86'400).unix_seconds(), 86'400);
    // Time of day needs a floor here: second -1 is second 86'399 of day -1, while plain % would
    // leave -1.
    const Instant before_epoch = Instant::from_unix_seconds(UINT64_MAX);  // 1969-12-31 23:59:59
    EXPECT_EQ(before_epoch.unix_seconds(), -1);
    EXPECT_EQ(before_epoch.time_of_day(), testing::clock(23, 59, 59));
    EXPECT_NO_THROW(Instant::from_unix_seconds(static_cast<std::uint64_t>(Instant::max_seconds)));
    EXPECT_THROW_MSG(
        Instant::from_unix_seconds(static_cast<std::uint64_t>(Instant::max_seconds + 1)),
        "a value was missing: the date of timestamp 8210266876800 is outside the supported range");
    EXPECT_THROW(Instant::from_unix_seconds(static_cast<std::uint64_t>(Instant::min_seconds - 1)),
                 Error);
}

// The unsigned steps against the signed floor, across the epoch, day boundaries and both ends of
// the instant range, by the day's length and open lengths of a second to all but one of the day.
TEST(Instant, FloorsByAPositiveDivisorMatchTheSignedFloorOnBothSidesOfZero) {
    std::vector<std::int64_t> values{Instant::min_seconds, Instant::max_seconds};
    // Offsets -1 and 0 straddle each midnight, and 86'399 is the last second of the day.
    for (const std::int64_t day : {-2, -1, 0, 1, 19'723}) {
        for (const std::int64_t offset : {-1, 0, 1, 43'200, 86'399}) {
            values.push_back(day * seconds_per_day + offset);
        }
    }
    // The fixed seed repeats the same values on each run with a given standard library, so a
    // failure can be reproduced.
    std::mt19937_64 rng(5);
    std::uniform_int_distribution<std::int64_t> any(Instant::min_seconds, Instant::max_seconds);
    for (int k = 0; k < 1000; ++k) {
        values.push_back(any(rng));
    }
    for (const std::int64_t a : values) {
        for (const std::int64_t b : {std::int64_t{1},
                                     std::int64_t{7},
                                     std::int64_t{3600},
                                     std::int64_t{32'400},
                                     std::int64_t{86'399},
                                     seconds_per_day}) {
            // For a = -1 and b = 86'400 the floor gives quotient -1 and remainder 86'399, where /
            // and % give 0 and -1.
            EXPECT_EQ(floor_div_by_positive(a, b), floor_div(a, b)) << a << " / " << b;
            EXPECT_EQ(floor_mod_by_positive(a, b), floor_mod(a, b)) << a << " % " << b;
        }
    }
}

TEST(Instant, RangeSpansAboutTwoHundredSixtyThousandYears) {
    // 262142-12-31 23:59:59 and -262143-01-01 00:00:00.
    EXPECT_EQ(Instant::max_seconds, 8'210'266'876'799);
    EXPECT_EQ(Instant::min_seconds, -8'334'601'228'800);
    EXPECT_EQ(days_from_civil(1970, 1, 1), 0);
    // 54 years * 365 + 13 leap days = 19'723.
    EXPECT_EQ(days_from_civil(2024, 1, 1), 19'723);
    EXPECT_EQ(days_from_civil(1969, 12, 31), -1);
}

TEST(Instant, ArithmeticLeavingTheRangeFails) {
    const Instant last{Instant::max_seconds, 999'999'999};
    // One nanosecond carries into a new second, which lands at max_seconds + 1.
    EXPECT_THROW_MSG((last + Duration{0, 1}), "adding a duration to a date-time overflowed");
    const Instant first{Instant::min_seconds, 0};
    EXPECT_THROW_MSG((first - Duration{0, 1}),
                     "subtracting a duration from a date-time overflowed");
    // The message follows the operator, not the direction: adding a negative duration still
    // reports an addition.
    EXPECT_THROW_MSG(first + Duration::of_seconds(-1),
                     "adding a duration to a date-time overflowed");
    // 10 - 12 = -2, and borrowing for the nanoseconds makes it -3 with 500'000'000 left, that is
    // -2.5 s.
    EXPECT_EQ((Instant{10, 0} - Instant{12, 500'000'000}), (Duration{-3, 500'000'000}));
}

TEST(TimeOfDay, SecondsAfterMidnightWrapIntoOneDay) {
    EXPECT_EQ(TimeOfDay::from_seconds(0), testing::clock(0));
    EXPECT_EQ(TimeOfDay::from_seconds(86'400), testing::clock(0));
    EXPECT_EQ(TimeOfDay::from_seconds(90'000), testing::clock(1));
    // Read as -1, one second before midnight; wrapping the unsigned value would give 07:00:15
    // instead.
    EXPECT_EQ(TimeOfDay::from_seconds(UINT64_MAX), testing::clock(23, 59, 59));
    // Wrapping does not widen the accepted input: this is the first count that
    // Duration::from_seconds rejects too.
    EXPECT_THROW(TimeOfDay::from_seconds(9'223'372'036'854'776), Error);
}

}  // namespace
}  // namespace ambling_heron
