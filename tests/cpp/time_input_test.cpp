/*
 * Checks how raw unsigned seconds and timestamps become the typed inputs of a time scheduler, and
 * which error wins when several inputs are bad. Operating hours are converted directly through a
 * table of cases, and the other tests fill a RawTimeInputs step by step and rebuild from it, so
 * each expectation depends on the fields left by the assignments before it. Failures are matched
 * by their exact message, since that alone tells which input or entry was rejected.
 */
#include "penalties/time/time_input.hpp"
#include "test_support.hpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <tuple>

namespace ambling_heron {
namespace {

using testing::clock;

struct HoursCase {
    std::uint64_t start;
    std::uint64_t end;
    std::optional<std::pair<TimeOfDay, TimeOfDay>> expected;  // none: no operating hours

    // gtest prints the parameter through this operator in its output, so a failing case shows its
    // two inputs.
    friend std::ostream& operator<<(std::ostream& out, const HoursCase& c) {
        return out << c.start << "-" << c.end;
    }
};

class OperationTimesInput : public ::testing::TestWithParam<HoursCase> {};

// The presence check has to be an ASSERT: it leaves the test on a mismatch, so c.expected is
// dereferenced below only when it holds a value.
TEST_P(OperationTimesInput, ConvertsOrLeavesAbsent) {
    const HoursCase& c = GetParam();
    const auto result = convert_operation_times({c.start, c.end});
    ASSERT_EQ(result.has_value(), c.expected.has_value()) << c.start << "-" << c.end;
    if (result) {
        EXPECT_EQ(result->daily_start, c.expected->first);
        EXPECT_EQ(result->daily_end, c.expected->second);
    }
}

// Times are taken modulo a day once the difference is known not to be 0 or 86400: 90000 becomes
// 90000 - 86400 = 3600, which is 01:00, and 172801 becomes 1 second past midnight.
INSTANTIATE_TEST_SUITE_P(
    TimeInput,
    OperationTimesInput,
    ::testing::Values(HoursCase{0, 86'400, std::nullopt},
                      HoursCase{3600, 3600, std::nullopt},
                      // A difference of 86400 means around the clock, whatever the day.
                      HoursCase{86'400, 172'800, std::nullopt},
                      HoursCase{86'400, 172'801, {{clock(0), clock(0, 0, 1)}}},
                      HoursCase{28'800, 61'200, {{clock(8), clock(17)}}},
                      HoursCase{0, 90'000, {{clock(0), clock(1)}}},
                      // end - start wraps modulo 2^64 to 86400: absent, and nothing converted.
                      HoursCase{UINT64_MAX - 86'399, 0, std::nullopt}));

TEST(TimeInput, HoursMustNotSpanMidnight) {
    // 79200 is 22:00 and 21600 is 06:00, so the start lies after the end within the day.
    EXPECT_THROW_MSG(convert_operation_times({79'200, 21'600}),
                     "assertion failed: daily_start < daily_end");
    // The end is one second past the largest duration and fails as such, before any reduction to a
    // time of day could bring it into range.
    EXPECT_THROW_MSG(convert_operation_times({0, 9'223'372'036'854'776}),
                     "duration seconds out of bounds: 9223372036854776");
}

TEST(TimeInput, SchedulerNeedsAllThreeInputsButChecksEveryOneGiven) {
    RawTimeInputs partial;
    partial.duration_matrix = RawMatrix{{0, 1}, {1, 0}};
    partial.job_durations = std::vector<std::uint64_t>{5, 6};
    EXPECT_FALSE(build_time_scheduler(partial).has_value());

    // The windows are still absent, so no scheduler could result, yet the bad hours throw instead
    // of giving an empty result.
    partial.operation_times = std::pair<std::uint64_t, std::uint64_t>{79'200, 21'600};
    EXPECT_THROW_MSG(build_time_scheduler(partial), "assertion failed: daily_start < daily_end");

    RawTimeInputs full;
    full.duration_matrix = RawMatrix{{0, 1}, {1, 0}};
    // The unsigned value is read as a signed one, so UINT64_MAX arrives as -1 second and is
    // accepted.
    full.job_durations = std::vector<std::uint64_t>{5, UINT64_MAX};
    full.time_windows = RawWindows{{{0, 10}}, {}};
    const auto scheduler = build_time_scheduler(full);
    ASSERT_TRUE(scheduler.has_value());
    EXPECT_EQ(scheduler->job_durations[1], Duration::of_seconds(-1));
    EXPECT_TRUE(scheduler->time_windows[1].windows.empty());
    // Hours are not among the three required inputs: a scheduler is built without them.
    EXPECT_FALSE(scheduler->operation_times.has_value());
}

TEST(TimeInput, DurationMatrixKeepsEveryRowAndFailsAtItsFirstEntryOutOfRange) {
    constexpr std::uint64_t most = Duration::max_seconds;
    // The cast wraps modulo 2^64, giving the raw form in which a negative duration arrives.
    const std::uint64_t least = static_cast<std::uint64_t>(-Duration::max_seconds);
    RawTimeInputs inputs;
    inputs.job_durations = std::vector<std::uint64_t>{0, 0, 0};
    inputs.time_windows = RawWindows{{}, {}, {}};
    // Ragged rows, each converted on its own: every entry kept, the bounds themselves in range.
    inputs.duration_matrix = RawMatrix{{0, most}, {least, 0, 7}, {}};
    const auto scheduler = build_time_scheduler(inputs);
    ASSERT_TRUE(scheduler.has_value());
    ASSERT_EQ(scheduler->duration_matrix.size(), 3U);
    EXPECT_EQ(scheduler->duration_matrix[0][1], Duration::of_seconds(Duration::max_seconds));
    EXPECT_EQ(scheduler->duration_matrix[1][0], Duration::of_seconds(-Duration::max_seconds));
    EXPECT_EQ(scheduler->duration_matrix[1][2], Duration::of_seconds(7));
    EXPECT_EQ(scheduler->duration_matrix.row_size(2), 0U);
    // One past each bound fails, and in row order the first of them is the one reported.
    inputs.duration_matrix = RawMatrix{{0, 1}, {2, least - 1, most + 1}, {most + 2}};
    // Three entries are out of range here; least - 1 comes first in row order, and its message
    // shows the signed reading.
    EXPECT_THROW_MSG(build_time_scheduler(inputs),
                     "duration seconds out of bounds: -9223372036854776");
    // Now the entry past the upper bound sits in the earlier row, so it is reported although the
    // later row breaks the lower bound.
    inputs.duration_matrix = RawMatrix{{0, 1}, {2, 3, most + 1}, {least - 1}};
    EXPECT_THROW_MSG(build_time_scheduler(inputs),
                     "duration seconds out of bounds: 9223372036854776");
}

TEST(TimeInput, FirstFailureInConstructionOrderIsReported) {
    RawTimeInputs inputs;
    // All three inputs are bad at once, and the two durations differ by one so that the message
    // tells matrix from jobs. Repairing them one at a time reveals the order: matrix, job
    // durations, windows.
    inputs.duration_matrix = RawMatrix{{0, 9'223'372'036'854'776}};
    inputs.job_durations = std::vector<std::uint64_t>{9'223'372'036'854'777};
    inputs.time_windows = RawWindows{{{100, 50}}};
    EXPECT_THROW_MSG(build_time_scheduler(inputs),
                     "duration seconds out of bounds: 9223372036854776");
    inputs.duration_matrix = RawMatrix{{0}};
    EXPECT_THROW_MSG(build_time_scheduler(inputs),
                     "duration seconds out of bounds: 9223372036854777");
    inputs.job_durations = std::vector<std::uint64_t>{0};
    EXPECT_THROW_MSG(build_time_scheduler(inputs), "assertion failed: start <= end");
    // A window of zero length is valid, because start and end may be equal.
    inputs.time_windows = RawWindows{{{50, 50}}};
    EXPECT_NO_THROW(build_time_scheduler(inputs));
    // A start timestamp out of range is reported before its end is looked at.
    inputs.time_windows = RawWindows{{{9'000'000'000'000, 1}}};
    // This window also ends before it starts, so the message shows that the start is converted
    // before the two are compared.
    EXPECT_THROW_MSG(
        build_time_scheduler(inputs),
        "a value was missing: the date of timestamp 9000000000000 is outside the supported range");
}

}  // namespace
}  // namespace ambling_heron
