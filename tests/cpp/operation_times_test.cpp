#include "penalties/time/operation_times.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>
#include <random>
#include <tuple>
#include <vector>

namespace ambling_heron {
namespace {

using testing::clock;
using testing::hours;

class WaitingTime
    : public ::testing::TestWithParam<std::tuple<OperationTimes, TimeOfDay, Duration>> {};

TEST_P(WaitingTime, WaitsUntilTheNextOpening) {
    const auto& [hours_of_operation, t, expected] = GetParam();
    EXPECT_EQ(hours_of_operation.waiting_time(t), expected);
}

const OperationTimes office{clock(8), clock(17)};
const OperationTimes first_hour{clock(0), clock(1)};
const OperationTimes almost_all_day{clock(0), clock(23, 59, 59)};

INSTANTIATE_TEST_SUITE_P(
    OperationTimes,
    WaitingTime,
    ::testing::Values(std::tuple{office, clock(7), hours(1)},
                      std::tuple{office, clock(8), hours(0)},
                      std::tuple{office, clock(16, 59, 59), hours(0)},
                      // Closing time already counts as closed: wait for tomorrow's 08:00.
                      std::tuple{office, clock(17), hours(15)},
                      std::tuple{office, clock(23), hours(9)},
                      std::tuple{office, clock(0), hours(8)},
                      std::tuple{first_hour, clock(0, 30), hours(0)},
                      std::tuple{first_hour, clock(1), hours(23)},
                      std::tuple{first_hour, clock(23, 59, 59), hours(0, 0, 1)},
                      std::tuple{almost_all_day, clock(23, 59, 59), hours(0, 0, 1)}));

TEST(OperationTimes, StartMustBeBeforeEnd) {
    EXPECT_THROW_MSG(OperationTimes(clock(8), clock(8)),
                     "assertion failed: daily_start < daily_end");
    EXPECT_THROW_MSG(OperationTimes(clock(22), clock(6)),
                     "assertion failed: daily_start < daily_end");
}

// The unsigned steps for instants from 1970 on against the signed floor, across the epoch, day
// boundaries and both ends of the instant range.
TEST(OpenClock, DaysAndTimesOfDayMatchTheFloorOnBothSidesOfTheEpoch) {
    std::vector<std::int64_t> instants{Instant::min_seconds, Instant::max_seconds};
    for (const std::int64_t day : {-2, -1, 0, 1, 19'723}) {
        for (const std::int64_t offset : {-1, 0, 1, 43'200, 86'399}) {
            instants.push_back(day * seconds_per_day + offset);
        }
    }
    std::mt19937_64 rng(5);
    std::uniform_int_distribution<std::int64_t> any(Instant::min_seconds, Instant::max_seconds);
    for (int k = 0; k < 1000; ++k) {
        instants.push_back(any(rng));
    }
    for (const std::int64_t t : instants) {
        EXPECT_EQ(OpenClock::day_of(t), floor_div(t, seconds_per_day)) << t;
        const Instant instant{t, 0};
        EXPECT_EQ(instant.time_of_day().seconds, floor_mod(t, seconds_per_day)) << t;
        // The clock's counts lie in the same range, and any open length divides them.
        for (const std::int64_t length : {1, 7, 3600, 32'400, 86'399}) {
            const OpenClock clock{true, 0, length};
            for (const std::int64_t count :
                 {t, std::int64_t{0}, std::int64_t{1}, length, -length}) {
                EXPECT_EQ(clock.nights_at(count), floor_div(count - 1, length)) << count;
            }
        }
    }
}

}  // namespace
}  // namespace ambling_heron
