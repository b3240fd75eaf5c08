#include "penalties/time/time_output.hpp"

#include <iterator>
#include <utility>

namespace ambling_heron {

void TimeReport::extend(TimeReport&& other) {
    end_time = other.end_time;
    duration += other.duration;
    lateness += other.lateness;
    working_time += other.working_time;
    waiting_time += other.waiting_time;
    traveling_time += other.traveling_time;
    if (!other.schedule.empty()) {
        schedule.insert(schedule.end(),
                        std::make_move_iterator(other.schedule.begin()),
                        std::make_move_iterator(other.schedule.end()));
        other.schedule.clear();
    }
}

TimeReport action_report(Duration duration,
                         const TimeWindows* time_windows,
                         const std::optional<OperationTimes>& operation_times,
                         Instant start,
                         bool is_travel,
                         std::optional<std::size_t> location,
                         bool record_events) {
    Instant current = start;
    Duration remaining = duration;
    Duration pending_wait;
    Duration working;
    Duration waiting;
    Duration traveling;
    Duration lateness;
    std::vector<ScheduleEvent> events;

    while (remaining.is_positive()) {
        if (time_windows != nullptr) {
            if (const auto found = time_windows->next_window(current)) {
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
            if (record_events) {
                events.emplace_back(WaitEvent{TimeWindow(current - pending_wait, current)});
            }
            waiting += pending_wait;
            pending_wait = Duration{};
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
            if (record_events) {
                events.emplace_back(TravelEvent{TimeWindow(current, piece_end)});
            }
            traveling += piece;
        } else {
            if (record_events) {
                events.emplace_back(
                    WorkEvent{location.value_or(0), TimeWindow(current, piece_end)});
            }
            working += piece;
            if (time_windows != nullptr && piece == remaining && !time_windows->windows.empty()) {
                const Instant last_end = time_windows->windows.back().end;
                if (piece_end > last_end) {
                    lateness += piece_end - last_end;
                }
            }
        }
        current = piece_end;
        remaining = remaining - piece;
    }

    TimeReport report;
    report.schedule = std::move(events);
    report.start_time = start;
    report.end_time = current;
    report.duration = current - start;
    report.lateness = lateness;
    report.working_time = working;
    report.waiting_time = waiting;
    report.traveling_time = traveling;
    return report;
}

}  // namespace ambling_heron
