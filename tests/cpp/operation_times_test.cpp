/*
 * Checks the wait from an arrival time to a daily opening window, which is zero inside the window.
 * The start belongs to the window and the end does not, so an arrival at or after the end waits
 * for the next day's start.
 */
#include "penalties/time/operation_times.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>
#include <tuple>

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

// Past closing, the wait is the rest of the day plus the start time: for office at 23:00, 24 - 23
// + 8 = 9 hours.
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

// Equal times are refused rather than read as open all day, and a window across midnight, such as
// 22:00 to 06:00, cannot be built.
TEST(OperationTimes, StartMustBeBeforeEnd) {
    EXPECT_THROW_MSG(OperationTimes(clock(8), clock(8)),
                     "assertion failed: daily_start < daily_end");
    EXPECT_THROW_MSG(OperationTimes(clock(22), clock(6)),
                     "assertion failed: daily_start < daily_end");
}

}  // namespace
}  // namespace ambling_heron
