#include "penalizer/penalizer.hpp"
#include "penalties/time/schedule_simulation.hpp"
#include "test_support.hpp"

#include <cstddef>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace ambling_heron {
namespace {

using testing::at;
using testing::clock;
using testing::hours;
using testing::on_day;

// An event as kind letter and span: 'w' work, 't' travel, '-' wait.
struct Span {
    char kind;
    Instant start;
    Instant end;
    // The defaulted comparison covers all three members and lets whole vectors of spans be
    // compared in one expectation.
    friend bool operator==(const Span&, const Span&) = default;
};

// Used for failure messages. It prints whole seconds only, which is enough because the expected
// times are built from whole hours and minutes.
std::ostream& operator<<(std::ostream& out, const Span& span) {
    return out << span.kind << ' ' << span.start.seconds << "-" << span.end.seconds;
}

// Keeps the order of the events but drops their locations, so the expectations built on it say
// nothing about where an event took place.
std::vector<Span> spans(const std::vector<ScheduleEvent>& events) {
    std::vector<Span> result;
    for (const ScheduleEvent& event : events) {
        std::visit(
            [&](const auto& e) {
                using Event = std::decay_t<decltype(e)>;
                // Whatever is neither work nor travel counts as a wait, so a further event type
                // would need its own branch here to be told apart.
                const char kind = std::is_same_v<Event, WorkEvent>     ? 'w'
                                  : std::is_same_v<Event, TravelEvent> ? 't'
                                                                       : '-';
                result.push_back(Span{kind, e.window.start, e.window.end});
            },
            event);
    }
    return result;
}

// The inputs of one action_report call, followed by what it should yield. The name also becomes
// part of the test's name, so it should stay unique within the suite.
struct ActionCase {
    const char* name;
    Duration duration;
    // An empty list differs from none: it means work that no window restricts, as in the case cut
    // at closing time.
    std::optional<std::vector<TimeWindow>> windows;  // none: a travel
    std::optional<OperationTimes> hours_of_operation;
    Instant start;
    std::vector<Span> events;
    Duration waiting;
    Duration lateness;

    friend std::ostream& operator<<(std::ostream& out, const ActionCase& c) {
        return out << c.name;
    }
};

class ActionReport : public ::testing::TestWithParam<ActionCase> {};

TEST_P(ActionReport, WaitsCutsAndMeasuresLateness) {
    const ActionCase& c = GetParam();
    const bool is_travel = !c.windows.has_value();
    const TimeWindows windows{c.windows.value_or(std::vector<TimeWindow>{})};
    const Action action = is_travel ? Action::travel(c.duration, c.start)
                                    : Action::work(c.duration, windows, 3, c.start);
    const Hours open_hours(c.hours_of_operation);
    const TimeReport report = action_report(action, open_hours, true);
    EXPECT_EQ(spans(report.schedule), c.events) << c.name;
    EXPECT_EQ(report.waiting_time, c.waiting) << c.name;
    EXPECT_EQ(report.lateness, c.lateness) << c.name;
    EXPECT_EQ(report.start_time, c.start);
    const Instant end = c.events.empty() ? c.start : c.events.back().end;
    EXPECT_EQ(report.end_time, end) << c.name;
    EXPECT_EQ(report.duration, report.working_time + report.traveling_time + report.waiting_time);
    EXPECT_EQ(is_travel ? report.traveling_time : report.working_time, c.duration) << c.name;

    // The figures never depend on whether events are recorded, and unrecorded runs allocate none.
    const TimeReport quiet = action_report(action, open_hours, false);
    EXPECT_EQ(quiet.schedule.capacity(), 0u);
    EXPECT_EQ(quiet.end_time, report.end_time);
    EXPECT_EQ(quiet.waiting_time, report.waiting_time);
    EXPECT_EQ(quiet.lateness, report.lateness);
}

const std::vector<TimeWindow> morning{TimeWindow{at(8), at(10)}};
// Daily hours that recur every day, unlike the window above, which lies on one date.
const OperationTimes office{clock(8), clock(17)};

// Lateness is how far the end of the work lies past the end of its last window: work ending at
// 13:00 for a window closing at 10:00 is 3 h late. Two cases start an hour of work at 09:30 in the
// window 08:00-10:00. With no later window it runs at once and is 30 min late; with a window from
// 14:00 it waits 4 h 30 min and is on time. Closing time itself is outside the hours, so a start
// at 17:00 waits until 08:00.
INSTANTIATE_TEST_SUITE_P(
    TimeReport,
    ActionReport,
    ::testing::Values(
        // A zero-length action returns at once, even though its window opens later.
        ActionCase{"zero length", {}, morning, std::nullopt, at(7), {}, {}, {}},
        ActionCase{"wait for the window",
                   hours(1),
                   morning,
                   std::nullopt,
                   at(7),
                   {{'-', at(7), at(8)}, {'w', at(8), at(9)}},
                   hours(1),
                   {}},
        // Starts inside the window and runs 30 min past its end.
        ActionCase{"late inside the window",
                   hours(1),
                   morning,
                   std::nullopt,
                   at(9, 30),
                   {{'w', at(9, 30), at(10, 30)}},
                   {},
                   hours(0, 30)},
        // Cannot end by 10:00 and no later window exists: the hour of waiting counts twice.
        ActionCase{"wait counted twice",
                   hours(4),
                   morning,
                   std::nullopt,
                   at(7),
                   {{'-', at(7), at(9)}, {'w', at(9), at(13)}},
                   hours(2),
                   hours(3)},
        ActionCase{"skip to the next window",
                   hours(1),
                   {{TimeWindow{at(8), at(10)}, TimeWindow{at(14), at(16)}}},
                   std::nullopt,
                   at(9, 30),
                   {{'-', at(9, 30), at(14)}, {'w', at(14), at(15)}},
                   hours(4, 30),
                   {}},
        // The skip is the wait for the next window (0) plus the action's own hour.
        ActionCase{"skip by the action's length",
                   hours(1),
                   {{TimeWindow{at(8), at(10)}, TimeWindow{at(10, 15), at(16)}}},
                   std::nullopt,
                   at(9, 30),
                   {{'-', at(9, 30), at(10, 30)}, {'w', at(10, 30), at(11, 30)}},
                   hours(1),
                   {}},
        ActionCase{"work cut at closing time",
                   hours(10),
                   std::vector<TimeWindow>{},
                   office,
                   on_day(0, 8),
                   {{'w', on_day(0, 8), on_day(0, 17)},
                    {'-', on_day(0, 17), on_day(1, 8)},
                    {'w', on_day(1, 8), on_day(1, 9)}},
                   hours(15),
                   {}},
        ActionCase{"travel cut at closing time",
                   hours(2),
                   std::nullopt,
                   office,
                   on_day(0, 16),
                   {{'t', on_day(0, 16), on_day(0, 17)},
                    {'-', on_day(0, 17), on_day(1, 8)},
                    {'t', on_day(1, 8), on_day(1, 9)}},
                   hours(15),
                   {}},
        ActionCase{"start at closing time",
                   hours(1),
                   std::nullopt,
                   office,
                   on_day(0, 17),
                   {{'-', on_day(0, 17), on_day(1, 8)}, {'t', on_day(1, 8), on_day(1, 9)}},
                   hours(15),
                   {}},
        // Past its last window the work waits only for the hours: 11:00-17:00, then 08:00-10:00
        // on Tuesday, and all of its overrun past Monday 10:00 is lateness.
        ActionCase{"past the last window",
                   hours(8),
                   morning,
                   office,
                   at(11),
                   {{'w', at(11), at(17)},
                    {'-', at(17), on_day(1, 8)},
                    {'w', on_day(1, 8), on_day(1, 10)}},
                   hours(15),
                   hours(24)},
        // Window 20:00-22:00 lies outside the hours: the work waits for Tuesday and is 11 h late.
        ActionCase{"window outside the hours",
                   hours(1),
                   {{TimeWindow{on_day(0, 20), on_day(0, 22)}}},
                   office,
                   on_day(0, 18),
                   {{'-', on_day(0, 18), on_day(1, 8)}, {'w', on_day(1, 8), on_day(1, 9)}},
                   hours(14),
                   hours(11)}),
    testing::CaseName());

TEST(TimeReport, ExtendAppendsFiguresAndEvents) {
    TimeReport first = action_report(Action::travel(hours(1), at(8)), Hours(), true);
    const TimeReport second_copy =
        action_report(Action::travel(hours(0, 30), at(9)), Hours(), true);
    TimeReport second = second_copy;
    first.extend(std::move(second));
    EXPECT_EQ(first.start_time, at(8));
    EXPECT_EQ(first.end_time, at(9, 30));
    EXPECT_EQ(first.duration, hours(1, 30));
    EXPECT_EQ(first.traveling_time, hours(1, 30));
    EXPECT_EQ(spans(first.schedule),
              (std::vector<Span>{{'t', at(8), at(9)}, {'t', at(9), at(9, 30)}}));
}

// 2^20 events fill the first block, so these cross into a second and a third; the order and the
// exact size survive the handover, and the interrupt is looked for every 2^14 events.
TEST(EventRecorder, HandsOverEveryBlockInOrderAndLooksForInterrupts) {
    constexpr std::size_t count = (std::size_t{1} << 21) + 5;
    std::size_t looks = 0;
    // The recorder receives the address of this function, so it is declared first and outlives the
    // recorder.
    const std::function<void()> look = [&] { ++looks; };
    EventRecorder recorder(&look);
    for (std::size_t k = 0; k < count; ++k) {
        // The index serves as the location, which gives each event an identity for the order check
        // below.
        recorder.record(WorkEvent{k, TimeWindow(at(8), at(9))});
    }
    const std::vector<ScheduleEvent> events = recorder.take();
    ASSERT_EQ(events.size(), count);
    // No spare room may remain after the blocks are joined, since a schedule of this size would
    // waste a lot of memory.
    EXPECT_EQ(events.capacity(), count);
    // Folded into one flag so that a wrong order gives one failure instead of up to two million.
    bool in_order = true;
    for (std::size_t k = 0; k < count; ++k) {
        in_order = in_order && std::get<WorkEvent>(events[k]).location == k;
    }
    EXPECT_TRUE(in_order);
    // 2^21 / 2^14 is 128 looks; the five extra events do not reach another one.
    EXPECT_EQ(looks, count >> 14);
    // Taking the events leaves the recorder empty, so a second call must not return them again.
    EXPECT_TRUE(recorder.take().empty());
}

TEST(EventRecorder, AnInterruptThatThrowsEndsTheRecording) {
    const std::function<void()> look = [] { fail("interrupted"); };
    EventRecorder recorder(&look);
    const auto record = [&] {
        // Exactly one interval of events, so the look has to happen by the last of them for the
        // exception to appear.
        for (std::size_t k = 0; k < (std::size_t{1} << 14); ++k) {
            recorder.record(WaitEvent{TimeWindow(at(8), at(9))});
        }
    };
    EXPECT_THROW_MSG(record(), "interrupted");
}

// Two locations: jobs of 1 h and 2 h, travel 30 min there and 45 min back, windows 8-18 and
// 10-12 of one day.
TimeScheduler two_stops() {
    // Returned by value, so a test can alter its own copy. The two travel times differ so that a
    // leg read in the wrong direction shifts the timetable.
    return TimeScheduler{
        std::nullopt,
        {{hours(0), hours(0, 30)}, {hours(0, 45), hours(0)}},
        {hours(1), hours(2)},
        {TimeWindows{{TimeWindow{at(8), at(18)}}}, TimeWindows{{TimeWindow{at(10), at(12)}}}},
    };
}

TEST(SimulateRoute, FollowsTheRouteAndClosesTheTour) {
    const TimeReport report = simulate_route({0, 1}, two_stops(), true);
    EXPECT_EQ(spans(report.schedule),
              (std::vector<Span>{{'w', at(8), at(9)},
                                 {'t', at(9), at(9, 30)},
                                 {'-', at(9, 30), at(10)},
                                 {'w', at(10), at(12)},
                                 {'t', at(12), at(12, 45)}}));
    // From 08:00 to 12:45, made up of 3 h of work, 1 h 15 min of travel and 30 min of waiting.
    EXPECT_EQ(report.duration, hours(4, 45));
    EXPECT_EQ(report.working_time, hours(3));
    EXPECT_EQ(report.traveling_time, hours(1, 15));
    EXPECT_EQ(report.waiting_time, hours(0, 30));
    // The second job ends at 12:00, exactly when its window closes, which does not count as late.
    EXPECT_EQ(report.lateness, hours(0));

    // Starting at location 1 starts at its window, 10:00, and never waits.
    const TimeReport reverse = simulate_route({1, 0}, two_stops(), true);
    EXPECT_EQ(reverse.start_time, at(10));
    EXPECT_EQ(reverse.end_time, at(14, 15));
    EXPECT_EQ(reverse.waiting_time, hours(0));
    // After work until 12:00 and 45 min of travel, location 0 is reached inside its window, so the
    // third event is work. A recorded wait would take this place.
    EXPECT_EQ(spans(reverse.schedule)[2], (Span{'w', at(12, 45), at(13, 45)}));
}

TEST(SimulateRoute, SingleLocationTravelsToItself) {
    TimeScheduler scheduler = two_stops();
    // The diagonal is otherwise zero, and a zero-length travel would leave no event to check.
    scheduler.duration_matrix[0][0] = hours(0, 10);
    const TimeReport report = simulate_route({0}, scheduler, true);
    EXPECT_EQ(spans(report.schedule),
              (std::vector<Span>{{'w', at(8), at(9)}, {'t', at(9), at(9, 10)}}));
}

TEST(SimulateRoute, ReadsFailInTheirOrder) {
    TimeScheduler no_windows_first = two_stops();
    // The tour starts when the first window of its first location opens, so an empty list there
    // leaves no start time to read.
    no_windows_first.time_windows[0].windows.clear();
    EXPECT_THROW_MSG(simulate_route({0, 1}, no_windows_first, false),
                     "index out of bounds: the len is 0 but the index is 0");
    // The same inputs evaluate fine for a route that begins elsewhere.
    EXPECT_NO_THROW(simulate_route({1, 0}, no_windows_first, false));
    // A later location without windows is neither held back nor late.
    const TimeReport report = simulate_route({1, 0}, no_windows_first, false);
    EXPECT_EQ(report.waiting_time, hours(0));
    EXPECT_EQ(report.lateness, hours(0));

    // Route [0, 2] with one job duration and two window lists: both are too short for location
    // 2, and the job duration is read first, so its length (1) is the one reported.
    TimeScheduler short_lists = two_stops();
    // Row 0 has all three columns so that the travel from 0 to 2 succeeds and the later lookups
    // are reached. The other rows are empty for the last check.
    short_lists.duration_matrix = {{hours(0), hours(0), hours(0)}, {}, {}};
    short_lists.job_durations.pop_back();
    EXPECT_THROW_MSG(simulate_route({0, 2}, short_lists, false),
                     "index out of bounds: the len is 1 but the index is 2");
    // With enough job durations the next list to fall short is that of the windows, which has two
    // entries.
    short_lists.job_durations = {hours(1), hours(1), hours(1)};
    EXPECT_THROW_MSG(simulate_route({0, 2}, short_lists, false),
                     "index out of bounds: the len is 2 but the index is 2");
    // With the windows present, the empty row of the travel back from location 2 fails.
    short_lists.time_windows.push_back(short_lists.time_windows[0]);
    // The length is 0 because row 2 of the duration matrix is empty, and the index is 0 because
    // the tour returns to location 0.
    EXPECT_THROW_MSG(simulate_route({0, 2}, short_lists, false),
                     "index out of bounds: the len is 0 but the index is 0");
}

TEST(SimulateRoute, HugeDurationsOverflowCleanly) {
    TimeScheduler scheduler = two_stops();
    // The longest duration is valid in itself; only adding it to the start at 08:00 leaves the
    // range. This must raise an error and not wrap to an earlier time.
    scheduler.job_durations[0] = Duration::of_seconds(Duration::max_seconds);
    EXPECT_THROW_MSG(simulate_route({0, 1}, scheduler, false),
                     "adding a duration to a date-time overflowed");
}

}  // namespace
}  // namespace ambling_heron
