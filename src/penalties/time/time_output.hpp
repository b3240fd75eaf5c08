#pragma once

#include "penalties/time/operation_times.hpp"
#include "penalties/time/time_windows.hpp"
#include "time/duration.hpp"
#include "time/instant.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace ambling_heron {

struct WorkEvent {
    std::size_t location;
    TimeWindow window;
};

struct TravelEvent {
    TimeWindow window;
};

struct WaitEvent {
    TimeWindow window;
};

// One span of a schedule, declared Work, Travel, Wait.
using ScheduleEvent = std::variant<WorkEvent, TravelEvent, WaitEvent>;

// The figures of a simulated schedule; duration = working + waiting + traveling time.
struct TimeReport {
    std::vector<ScheduleEvent> schedule;  // filled only when events are recorded
    Instant start_time;
    Instant end_time;
    Duration duration;
    Duration lateness;
    Duration working_time;
    Duration waiting_time;
    Duration traveling_time;

    // An empty report at start.
    static TimeReport starting_at(Instant start) {
        TimeReport report;
        report.start_time = start;
        report.end_time = start;
        return report;
    }

    // Appends other, which starts where this report ends, and takes over its events.
    void extend(TimeReport&& other);
};

// The summed figures of actions, without their events.
struct ActionFigures {
    Duration working;
    Duration waiting;
    Duration traveling;
    Duration lateness;
};

// The loop of run_action for a positive action that records nothing and waits for no window (a
// travel, or a work past its last window), in closed form: the same end, figures and failure,
// without one loop turn per piece and wait. The caller has made sure it applies: whole seconds
// throughout, `clock` made from the same operating hours, and no window ahead of `start`.
inline Instant unwindowed_action(Duration duration,
                                 const TimeWindows* time_windows,
                                 const OpenClock& clock,
                                 Instant start,
                                 bool is_travel,
                                 ActionFigures& figures) {
    // The loop's instants only grow towards the end, so it fails on the way exactly when the
    // end lies past the range.
    if (duration.seconds > Instant::max_seconds - start.seconds) {
        fail_instant_add();
    }
    const Instant end = clock.end(start, duration.seconds);
    if (end.seconds > Instant::max_seconds) {
        fail_instant_add();
    }
    (is_travel ? figures.traveling : figures.working) += duration;
    figures.waiting += (end - start) - duration;
    if (!is_travel && time_windows != nullptr && !time_windows->windows.empty()) {
        const Instant last_end = time_windows->windows.back().end;
        if (end > last_end) {
            figures.lateness += end - last_end;
        }
    }
    return end;
}

// How many whole days the loop of run_action may pass at once for an unrecorded work at
// `current`, a day's opening, with `remaining` seconds left, its window found there without a
// wait. Each such day the loop works the open hours and waits out the night, and asks the windows
// about two instants: `current`, and where the work would end if done now, `current + remaining`,
// which grows by each night. While neither passes a window's start or end, every answer is the
// one just given, so the days go by as on the open clock. Zero when fewer than two days qualify
// (the loop is as quick then); the last piece, which measures lateness, is never passed.
inline std::int64_t open_days_to_pass(const TimeWindows& windows,
                                      const OpenClock& clock,
                                      std::int64_t current,
                                      std::int64_t remaining) {
    const std::int64_t closed = seconds_per_day - clock.open_length;
    // d days pass when d * open_length < remaining, and the instants asked on the way, at most
    // current + (d - 1) * day + open_length and end + (d - 1) * closed, lie before the bounds.
    std::int64_t days = (remaining - 1) / clock.open_length;
    if (const auto bound = windows.first_bound_from(current)) {
        const std::int64_t room = *bound - current - clock.open_length;
        days = room > 0 ? std::min(days, (room - 1) / seconds_per_day + 1) : 0;
    }
    const std::int64_t end = current + remaining;
    if (const auto bound = windows.first_bound_from(end)) {
        const std::int64_t room = *bound - end;
        days = room > 0 ? std::min(days, (room - 1) / closed + 1) : 0;
    }
    return days >= 2 ? days : 0;
}

// The simulation of one action behind action_report: adds its figures to `figures`, appends its
// events to `events` unless that is null, and returns the instant it ends. Inline because it runs
// twice per location of every candidate route.
inline Instant run_action(Duration duration,
                          const TimeWindows* time_windows,
                          const std::optional<OperationTimes>& operation_times,
                          Instant start,
                          bool is_travel,
                          std::size_t location,
                          ActionFigures& figures,
                          std::vector<ScheduleEvent>* events) {
    // Once no window lies ahead, an unrecorded action in whole seconds finishes in closed form.
    const bool closed_form = events == nullptr && duration.nanos == 0 &&
                             (!operation_times || (operation_times->daily_start.nanos == 0 &&
                                                   operation_times->daily_end.nanos == 0));
    // So do the days of a long work inside one window (see open_days_to_pass).
    const bool passes_days = closed_form && operation_times && time_windows != nullptr;
    Instant current = start;
    Duration remaining = duration;
    Duration pending_wait;

    while (remaining.is_positive()) {
        std::optional<NextWindow> found;
        if (time_windows != nullptr) {
            found = time_windows->next_window(current);
        }
        if (!found && closed_form && current.nanos == 0) {
            // Waits still pending are reported with the next piece: the same sum either way.
            figures.waiting += pending_wait;
            return unwindowed_action(remaining,
                                     time_windows,
                                     OpenClock::of(operation_times),
                                     current,
                                     is_travel,
                                     figures);
        }
        if (time_windows != nullptr) {
            if (found) {
                const Duration wait = found->wait;
                if (wait.is_positive()) {
                    pending_wait += wait;
                    current = current + wait;
                }
                const Instant end = current + remaining;
                const auto at_end = time_windows->next_window(end);
                if (!at_end) {
                    // The action would end after the last window: its wait counts once more.
                    pending_wait += wait;
                    current = current + wait;
                } else if (!(at_end->window == found->window)) {
                    // Put off by its own length plus the time until the other window opens.
                    const Duration skip = at_end->wait + remaining;
                    pending_wait += skip;
                    current = current + skip;
                    continue;
                }
            }
        }
        if (operation_times) {
            const Duration closed = operation_times->waiting_time(current.time_of_day());
            if (closed.is_positive()) {
                pending_wait += closed;
                current = current + closed;
                continue;
            }
        }
        if (pending_wait.is_positive()) {
            if (events != nullptr) {
                events->emplace_back(WaitEvent{TimeWindow(current - pending_wait, current)});
            }
            figures.waiting += pending_wait;
            pending_wait = Duration{};
        }
        if (passes_days && found && !found->wait.is_positive() && current.nanos == 0 &&
            current.time_of_day() == operation_times->daily_start) {
            const OpenClock clock = OpenClock::of(operation_times);
            const std::int64_t days =
                open_days_to_pass(*time_windows, clock, current.seconds, remaining.seconds);
            if (days > 0) {
                const Duration worked = Duration::of_seconds(days * clock.open_length);
                current = Instant{current.seconds + days * seconds_per_day, 0};
                remaining = remaining - worked;
                (is_travel ? figures.traveling : figures.working) += worked;
                figures.waiting += Duration::of_seconds(days * seconds_per_day) - worked;
                continue;
            }
        }
        Duration piece = remaining;
        if (operation_times) {
            const Duration until_close = operation_times->daily_end - current.time_of_day();
            if (until_close < remaining) {
                piece = until_close;
            }
        }
        const Instant piece_end = current + piece;
        if (is_travel) {
            if (events != nullptr) {
                events->emplace_back(TravelEvent{TimeWindow(current, piece_end)});
            }
            figures.traveling += piece;
        } else {
            if (events != nullptr) {
                events->emplace_back(WorkEvent{location, TimeWindow(current, piece_end)});
            }
            figures.working += piece;
            if (time_windows != nullptr && piece == remaining && !time_windows->windows.empty()) {
                const Instant last_end = time_windows->windows.back().end;
                if (piece_end > last_end) {
                    figures.lateness += piece_end - last_end;
                }
            }
        }
        current = piece_end;
        remaining = remaining - piece;
    }

    return current;
}

// One work (windows and location given) or one travel (neither given): waits for the windows and
// the operating hours, cuts the action at closing time and measures the lateness of a work.
TimeReport action_report(Duration duration,
                         const TimeWindows* time_windows,
                         const std::optional<OperationTimes>& operation_times,
                         Instant start,
                         bool is_travel,
                         std::optional<std::size_t> location,
                         bool record_events);

}  // namespace ambling_heron
