/*
 * Checks which window a list offers at a given instant and how long the wait for it is, and that a
 * window cannot start after it ends. Each table row pairs a list and an instant with the expected
 * answer, and one parameterized test builds the list anew and compares presence, window and wait.
 * The rows step across each boundary by one second, since both ends of a window belong to it:
 * 10:00:00 still gets the morning window without a wait, 10:00:01 gets the afternoon one.
 */
#include "penalties/time/time_windows.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace ambling_heron {
namespace {

using testing::at;
using testing::hours;
using testing::on_day;

TimeWindows windows(std::vector<TimeWindow> list) {
    return TimeWindows{std::move(list)};
}

struct NextWindowCase {
    const char* name;
    std::vector<TimeWindow> list;
    Instant t;
    std::optional<NextWindow> expected;

    // Prints the label alone, so gtest does not dump the bytes of the case when a row fails.
    friend std::ostream& operator<<(std::ostream& out, const NextWindowCase& c) {
        return out << c.name;
    }
};

class NextWindowTable : public ::testing::TestWithParam<NextWindowCase> {};

TEST_P(NextWindowTable, MatchesTheHalvingSearch) {
    const NextWindowCase& c = GetParam();
    const auto result = windows(c.list).next_window(c.t);
    // Must be an ASSERT: if only the result held a value, going on would dereference an empty
    // expected.
    ASSERT_EQ(result.has_value(), c.expected.has_value()) << c.name;
    if (result) {
        EXPECT_EQ(result->window, c.expected->window) << c.name;
        EXPECT_EQ(result->wait, c.expected->wait) << c.name;
    }
}

const TimeWindow morning{at(8), at(10)};
const TimeWindow afternoon{at(14), at(16)};
// Start equals end, so this window contains the single instant 09:00:00.
const TimeWindow nine{at(9), at(9)};

INSTANTIATE_TEST_SUITE_P(
    TimeWindows,
    NextWindowTable,
    ::testing::Values(
        NextWindowCase{
            "before the first opens", {morning, afternoon}, at(7), {{morning, hours(1)}}},
        NextWindowCase{"at an opening", {morning, afternoon}, at(8), {{morning, {}}}},
        NextWindowCase{"end is inclusive", {morning, afternoon}, at(10), {{morning, {}}}},
        // 10:00:01 waits until 14:00: 3 h 59 min 59 s.
        NextWindowCase{"between windows",
                       {morning, afternoon},
                       on_day(0, 10, 0, 1),
                       {{afternoon, hours(3, 59, 59)}}},
        NextWindowCase{"at the last end", {morning, afternoon}, at(16), {{afternoon, {}}}},
        NextWindowCase{
            "after the last end", {morning, afternoon}, on_day(0, 16, 0, 1), std::nullopt},
        NextWindowCase{"empty list", {}, at(9), std::nullopt},
        NextWindowCase{"zero-length window at its instant", {nine}, at(9), {{nine, {}}}},
        NextWindowCase{"zero-length window ahead", {nine}, at(8), {{nine, hours(1)}}},
        NextWindowCase{"zero-length window passed", {nine}, on_day(0, 9, 0, 1), std::nullopt},
        // The halving search ends on position 1 of two windows with the same start.
        NextWindowCase{"equal starts",
                       {TimeWindow{at(8), at(9)}, TimeWindow{at(8), at(12)}},
                       at(8),
                       {{TimeWindow{at(8), at(12)}, {}}}},
        // Only the window at the last position bounds the list, even when it is the earliest.
        NextWindowCase{"unsorted list ends early", {afternoon, morning}, at(15), std::nullopt}),
    testing::CaseName());

// One second decides: 10:00:01 to 10:00:00 is refused, while equal bounds are accepted, which the
// zero-length rows above rely on.
TEST(TimeWindow, StartAfterEndFails) {
    EXPECT_THROW_MSG(TimeWindow(on_day(0, 10, 0, 1), at(10)), "assertion failed: start <= end");
    EXPECT_NO_THROW(TimeWindow(at(10), at(10)));
}

}  // namespace
}  // namespace ambling_heron
