/*
 * Joins the results of simulated actions into reports and schedules. action_report runs one action
 * through run_action, which fills the figures and is given a recorder when events are wanted;
 * extend then chains reports that follow one another in time. The recorder collects events in
 * blocks, which take flattens into one vector. When the caller passes its own recorder, the
 * returned report has an empty schedule and the events wait there for take.
 */
#include "penalties/time/time_output.hpp"

#include <iterator>
#include <optional>
#include <utility>

namespace ambling_heron {

void TimeReport::extend(TimeReport&& other) {
    // start_time stays untouched, so reports must be appended in schedule order: the last one
    // appended decides the end.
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

std::vector<ScheduleEvent> EventRecorder::take() {
    std::vector<ScheduleEvent> events;
    if (full_.empty()) {
        events.swap(block_);
        return events;
    }
    // The reservation is exact, because record moves a block into full_ only once it holds
    // block_events events.
    events.reserve(full_.size() * block_events + block_.size());
    for (std::vector<ScheduleEvent>& block : full_) {
        events.insert(events.end(), block.begin(), block.end());
        // Swapping with a temporary frees the block's memory at once, where clear() would keep its
        // capacity.
        std::vector<ScheduleEvent>().swap(block);
    }
    events.insert(events.end(), block_.begin(), block_.end());
    std::vector<ScheduleEvent>().swap(block_);
    full_.clear();
    return events;
}

void EventRecorder::record(const ScheduleEvent& event) {
    if (block_.size() == block_events) {
        full_.push_back(std::move(block_));
        block_ = std::vector<ScheduleEvent>();
        block_.reserve(block_events);
    }
    block_.push_back(event);
    // The mask stands for a modulo only while interrupt_events is a power of two. The event is
    // already stored when the callback runs.
    if ((++recorded_ & (interrupt_events - 1)) == 0 && check_interrupt_ != nullptr &&
        *check_interrupt_) {
        (*check_interrupt_)();
    }
}

TimeReport action_report(Duration duration,
                         const TimeWindows* time_windows,
                         const std::optional<OperationTimes>& operation_times,
                         Instant start,
                         bool is_travel,
                         std::optional<std::size_t> location,
                         bool record_events,
                         EventRecorder* into) {
    // A recorder of its own only for a lone recorded action: unrecorded ones run twice per
    // location of every candidate.
    std::optional<EventRecorder> own;
    if (record_events && into == nullptr) {
        own.emplace();
    }
    EventRecorder* events = !record_events ? nullptr : into != nullptr ? into : &*own;
    ActionFigures figures;
    const Instant end = run_action(duration,
                                   time_windows,
                                   operation_times,
                                   start,
                                   is_travel,
                                   location.value_or(0),
                                   figures,
                                   events);
    TimeReport report;
    if (own) {
        report.schedule = own->take();
    }
    report.start_time = start;
    report.end_time = end;
    report.duration = end - start;
    report.lateness = figures.lateness;
    report.working_time = figures.working;
    report.waiting_time = figures.waiting;
    report.traveling_time = figures.traveling;
    return report;
}

}  // namespace ambling_heron
