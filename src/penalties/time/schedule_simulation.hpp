#pragma once

#include "error.hpp"
#include "penalties/time/operation_times.hpp"
#include "penalties/time/time_input.hpp"
#include "penalties/time/time_output.hpp"
#include "penalties/time/time_windows.hpp"
#include "route.hpp"
#include "time/duration.hpp"
#include "time/instant.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace ambling_heron {

// Where a recording simulation appends the events of a whole route. A long schedule grows in
// blocks that are never copied while it grows, and is handed over as one vector of its exact
// size, each block freed as soon as it is copied: the peak stays within a block of the events'
// own size, where a vector grown by doubling passes through twice that. check_interrupt, when
// set, is called every interrupt_events events and may throw to end the recording.
class EventRecorder {
public:
    explicit EventRecorder(const std::function<void()>* check_interrupt = nullptr)
        : check_interrupt_(check_interrupt) {}

    // Out of line: the simulation that calls it runs unrecorded for every candidate, and is
    // quicker without this code in its body.
    void record(const ScheduleEvent& event);

    // The events in the order recorded; the recorder is empty afterwards.
    std::vector<ScheduleEvent> take();

private:
    // 48 MB: more than malloc ever serves from its heap, so each block is mapped on its own and
    // goes back to the system when freed. The first block grows by doubling up to it, which
    // keeps short schedules as small as they were.
    static constexpr std::size_t block_events = std::size_t{1} << 20;
    // About 4 ms of recording between looks.
    static constexpr std::uint64_t interrupt_events = std::uint64_t{1} << 14;

    std::vector<std::vector<ScheduleEvent>> full_;
    std::vector<ScheduleEvent> block_;
    std::uint64_t recorded_ = 0;
    const std::function<void()>* check_interrupt_;
};

// The summed figures of actions, without their events.
struct ActionFigures {
    Duration working;
    Duration waiting;
    Duration traveling;
    Duration lateness;
};

// The arithmetic of the action loop: checked instants and durations, which may hold a sub-second
// part and fail on leaving their range.
struct CheckedTime {
    using Point = Instant;
    using Span = Duration;

    static bool positive(Span d) { return d.is_positive(); }
    static Instant instant(Point t) { return t; }
    static Point point(Instant t) { return t; }
    static Span span(Duration d) { return d; }
    static Span seconds(std::int64_t s) { return Duration::of_seconds(s); }
    static bool whole(Point t) { return t.nanos == 0; }
    static std::int64_t whole_seconds(Point t) { return t.seconds; }
    static std::int64_t whole_seconds(Span d) { return d.seconds; }
};

// One action in the arithmetic `Time`: a work at `location` between its windows, or a travel,
// which has no windows, from `start` for `duration`.
template <class Time>
struct BasicAction {
    typename Time::Span duration;
    const TimeWindows* time_windows;  // null for a travel
    typename Time::Point start;
    bool is_travel;
    std::size_t location;  // of a work; 0 for a travel

    static BasicAction work(typename Time::Span duration,
                            const TimeWindows& time_windows,
                            std::size_t location,
                            typename Time::Point start) {
        return BasicAction{duration, &time_windows, start, false, location};
    }
    static BasicAction travel(typename Time::Span duration, typename Time::Point start) {
        return BasicAction{duration, nullptr, start, true, 0};
    }
};
using Action = BasicAction<CheckedTime>;

// The loop of run_action for a positive action that records nothing and waits for no window (a
// travel, or a work past its last window), in closed form: the same end, figures and failure,
// without one loop turn per piece and wait. The caller has made sure it applies: whole seconds
// throughout, `clock` made from the same operating hours, and no window ahead of its start.
inline Instant
unwindowed_action(const Action& action, const OpenClock& clock, ActionFigures& figures) {
    const Instant start = action.start;
    // The loop's instants only grow towards the end, so it fails on the way exactly when the
    // end lies past the range.
    if (action.duration.seconds > Instant::max_seconds - start.seconds) {
        fail_instant_add();
    }
    const Instant end = clock.end(start, action.duration.seconds);
    if (end.seconds > Instant::max_seconds) {
        fail_instant_add();
    }
    (action.is_travel ? figures.traveling : figures.working) += action.duration;
    figures.waiting += (end - start) - action.duration;
    const TimeWindows* windows = action.time_windows;
    if (!action.is_travel && windows != nullptr && !windows->windows.empty()) {
        const Instant last_end = windows->windows.back().end;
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

// The loop of one action, written once for every arithmetic and every use: waits for the windows
// and the operating hours, cuts the action at closing time and measures the lateness of a work.
// `Time` is its arithmetic (CheckedTime, or plain whole seconds where they are known to be exact);
// `keep` is told of every wait, piece and lateness, and may finish the rest of the action in
// closed form once no window lies ahead (keep.unwindowed) or pass whole days of a long work at
// once (keep.passes_days, on `hours.clock`). Returns the instant the action ends, a Time::Point.
// One loop over the action's pieces, whose every branch moves `current` and goes round again:
// split into parts, each part would take and hand back the loop's whole state.
template <class Time, class Keep>
// NOLINTNEXTLINE(readability-function-cognitive-complexity): one loop, for the reason above
auto simulate_action(const BasicAction<Time>& action, const Hours& hours, Keep& keep) {
    using Span = typename Time::Span;
    const TimeWindows* time_windows = action.time_windows;
    const std::optional<OperationTimes>& operation_times = hours.times;
    Span remaining = action.duration;
    typename Time::Point current = action.start;
    Span pending_wait{};
    while (Time::positive(remaining)) {
        std::optional<NextWindow> found;
        if (time_windows != nullptr) {
            found = time_windows->next_window(Time::instant(current));
        }
        if (!found && keep.unwindowed(current)) {
            // Waits still pending are reported with the next piece: the same sum either way.
            return keep.finish_unwindowed(
                BasicAction<Time>{
                    remaining, time_windows, current, action.is_travel, action.location},
                pending_wait);
        }
        Span wait{};
        if (found) {
            wait = Time::span(found->wait);
            if (Time::positive(wait)) {
                pending_wait += wait;
                current = current + wait;
            }
            const auto at_end = time_windows->next_window(Time::instant(current + remaining));
            if (!at_end) {
                // The action would end after the last window: its wait counts once more.
                pending_wait += wait;
                current = current + wait;
            } else if (!(at_end->window == found->window)) {
                // Put off by its own length plus the time until the other window opens.
                const Span skip = Time::span(at_end->wait) + remaining;
                pending_wait += skip;
                current = current + skip;
                continue;
            }
        }
        Span piece = remaining;
        if (operation_times) {
            const TimeOfDay time_of_day = Time::instant(current).time_of_day();
            const Span closed = Time::span(operation_times->waiting_time(time_of_day));
            if (Time::positive(closed)) {
                pending_wait += closed;
                current = current + closed;
                continue;
            }
            if (keep.passes_days && found && !Time::positive(wait) && Time::whole(current) &&
                time_of_day == operation_times->daily_start) {
                const std::int64_t days = open_days_to_pass(*time_windows,
                                                            hours.clock,
                                                            Time::whole_seconds(current),
                                                            Time::whole_seconds(remaining));
                if (days > 0) {
                    const Span worked = Time::seconds(days * hours.clock.open_length);
                    current = current + Time::seconds(days * seconds_per_day);
                    remaining = remaining - worked;
                    keep.passed(
                        action.is_travel, worked, Time::seconds(days * seconds_per_day) - worked);
                    continue;
                }
            }
            const Span until_close = Time::span(operation_times->daily_end - time_of_day);
            if (until_close < remaining) {
                piece = until_close;
            }
        }
        if (Time::positive(pending_wait)) {
            keep.wait(current, pending_wait);
            pending_wait = Span{};
        }
        const auto piece_end = current + piece;
        keep.piece(action, current, piece_end, piece);
        if (!action.is_travel && time_windows != nullptr && piece == remaining &&
            !time_windows->windows.empty()) {
            const auto last_end = Time::point(time_windows->windows.back().end);
            if (piece_end > last_end) {
                keep.late(piece_end - last_end);
            }
        }
        current = piece_end;
        remaining = remaining - piece;
    }
    return current;
}

// What run_action keeps: every figure, and the events unless `events` is null. Without events
// and in whole seconds it takes the closed forms.
struct ReportKeeper {
    ActionFigures& figures;
    EventRecorder* events;
    const OpenClock& clock;
    bool closed_form;  // no events, and the action and the hours are whole seconds
    bool passes_days;

    bool unwindowed(Instant current) const { return closed_form && current.nanos == 0; }
    Instant finish_unwindowed(const Action& rest, Duration pending_wait) {
        figures.waiting += pending_wait;
        return unwindowed_action(rest, clock, figures);
    }
    void passed(bool is_travel, Duration worked, Duration waited) {
        (is_travel ? figures.traveling : figures.working) += worked;
        figures.waiting += waited;
    }
    void wait(Instant until, Duration length) {
        if (events != nullptr) {
            events->record(WaitEvent{TimeWindow(until - length, until)});
        }
        figures.waiting += length;
    }
    void piece(const Action& action, Instant from, Instant to, Duration length) {
        if (action.is_travel) {
            if (events != nullptr) {
                events->record(TravelEvent{TimeWindow(from, to)});
            }
            figures.traveling += length;
        } else {
            if (events != nullptr) {
                events->record(WorkEvent{action.location, TimeWindow(from, to)});
            }
            figures.working += length;
        }
    }
    void late(Duration length) { figures.lateness += length; }
};

// The simulation of one action behind action_report: adds its figures to `figures`, appends its
// events to `events` unless that is null, and returns the instant it ends. Inline because it runs
// twice per location of every candidate route.
inline Instant run_action(const Action& action,
                          const Hours& hours,
                          ActionFigures& figures,
                          EventRecorder* events) {
    // Once no window lies ahead, an unrecorded action in whole seconds finishes in closed form;
    // so do the days of a long work inside one window (see open_days_to_pass).
    const bool closed_form = events == nullptr && action.duration.nanos == 0 && hours.whole;
    ReportKeeper keep{figures,
                      events,
                      hours.clock,
                      closed_form,
                      closed_form && hours.times && action.time_windows != nullptr};
    return simulate_action<CheckedTime>(action, hours, keep);
}

// One action's report: its figures, and with record_events its events, which go to `into` when
// given (a route's recorder), else to the report.
TimeReport action_report(const Action& action,
                         const Hours& hours,
                         bool record_events,
                         EventRecorder* into = nullptr);

// Where a route's schedule starts: at the first window of its first location.
inline Instant route_start(const TimeScheduler& scheduler, std::size_t first_location) {
    return at(at(scheduler.time_windows, first_location).windows, 0).start;
}

// The route loop, written once for every arithmetic and every use: from position `from` on, the
// work at each location, then the travel on to the next, the last travel back to the first
// location. `steps` is told of each, in that order: steps.work(k, location) and
// steps.travel(location, next).
template <class Steps>
void run_route(const Route& route, std::size_t from, Steps& steps) {
    const std::size_t n = route.size();
    for (std::size_t k = from; k < n; ++k) {
        steps.work(k, route[k]);
        steps.travel(route[k], k + 1 < n ? route[k + 1] : route[0]);
    }
}

// The timed evaluation of a route: the route loop on checked instants, from route_start. While it
// records, check_interrupt (when given and set) is called every few thousand events and may throw
// to end it.
TimeReport simulate_route(const Route& route,
                          const TimeScheduler& scheduler,
                          bool record_events,
                          const std::function<void()>* check_interrupt = nullptr);

}  // namespace ambling_heron
