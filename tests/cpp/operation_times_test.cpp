#include "penalties/time/operation_times.hpp"
#include "test_support.hpp"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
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

// The clock's quotient by its open length, by multiplication where that is exact, against the
// floor division: every length up to a few thousand seconds and every length with hours ending
// just before midnight, at counts around multiples of the length, on both sides of the bound
// below which the product is used, and before 1970.
TEST(OpenClock, QuotientByTheOpenLengthIsTheFloorDivision) {
    std::vector<std::int64_t> lengths;
    for (std::int64_t length = 1; length <= 5000; ++length) {
        lengths.push_back(length);
    }
    for (std::int64_t length = 5001; length < seconds_per_day; length += 97) {
        lengths.push_back(length);
    }
    for (const std::int64_t length : {32'400, 65'536, 65'537, 86'398, 86'399}) {
        lengths.push_back(length);
    }
    for (const std::int64_t length : lengths) {
        const OpenClock clock = OpenClock::of(OperationTimes{
            TimeOfDay{seconds_per_day - 1 - length, 0}, TimeOfDay{seconds_per_day - 1, 0}});
        ASSERT_EQ(clock.open_length, length);
        // 2^63 for a length of 2, past the signed range.
        const auto bound = static_cast<std::int64_t>(
            std::min<std::uint64_t>(clock.fast_below, std::numeric_limits<std::int64_t>::max()));
        std::vector<std::int64_t> counts{0, 1, -1, -length, INT64_MAX, INT64_MIN + 1};
        for (const std::int64_t near : {length,
                                        2 * length,
                                        1'704'067'200 / 86'400 * length,
                                        bound - bound % length,
                                        bound,
                                        INT64_MAX / 2}) {
            for (std::int64_t offset = -2; offset <= 2; ++offset) {
                if (offset <= 0 || near <= std::numeric_limits<std::int64_t>::max() - offset) {
                    counts.push_back(near + offset);
                }
            }
        }
        for (const std::int64_t count : counts) {
            ASSERT_EQ(clock.open_quotient(count), floor_div(count, length))
                << "length " << length << " count " << count;
        }
    }
}

}  // namespace
}  // namespace ambling_heron
