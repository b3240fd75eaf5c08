/*
 * Times a whole route, one work or travel after another, and records its events on request. The
 * report begins at the route's start; run_route drives the steps, and each action starts where the
 * report so far ends and is then merged into it. Recorded events bypass the reports of single
 * actions and collect in one recorder, in blocks, which are joined into the schedule after the
 * last action.
 */
#include "penalties/time/schedule_simulation.hpp"

#include <optional>
#include <utility>

namespace ambling_heron {

std::vector<ScheduleEvent> EventRecorder::take() {
    std::vector<ScheduleEvent> events;
    // Nothing has overflowed into full_ yet, so the block is handed over without copying an event.
    if (full_.empty()) {
        events.swap(block_);
        return events;
    }
    events.reserve(full_.size() * block_events + block_.size());
    for (std::vector<ScheduleEvent>& block : full_) {
        events.insert(events.end(), block.begin(), block.end());
        // Swapping with an empty vector frees each block as soon as it is copied, which clear
        // would not do.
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
    // The mask test needs interrupt_events to be a power of two: were it 4, counts 4 and 8 would
    // call. The event is already stored if the callback throws.
    if ((++recorded_ & (interrupt_events - 1)) == 0 && check_interrupt_ != nullptr &&
        *check_interrupt_) {
        (*check_interrupt_)();
    }
}

TimeReport
action_report(const Action& action, const Hours& hours, bool record_events, EventRecorder* into) {
    // A recorder of its own only for a lone recorded action: unrecorded ones run twice per
    // location of every candidate.
    std::optional<EventRecorder> own;
    if (record_events && into == nullptr) {
        own.emplace();
    }
    // Null when not recording; a caller's recorder takes precedence, and then the returned
    // report's schedule is not filled here.
    EventRecorder* events = !record_events ? nullptr : into != nullptr ? into : &*own;
    ActionFigures figures;
    const Instant end = run_action(action, hours, figures, events);
    TimeReport report;
    if (own) {
        report.schedule = own->take();
    }
    report.start_time = action.start;
    report.end_time = end;
    report.duration = end - action.start;
    report.lateness = figures.lateness;
    report.working_time = figures.working;
    report.waiting_time = figures.waiting;
    report.traveling_time = figures.traveling;
    return report;
}

TimeReport simulate_route(const Route& route,
                          const TimeScheduler& scheduler,
                          bool record_events,
                          const std::function<void()>* check_interrupt) {
    TimeReport report = TimeReport::starting_at(route_start(scheduler, at(route, 0)));
    // Every action appends to the route's one recorder, made only for the recording evaluation.
    std::optional<EventRecorder> recorder;
    if (record_events) {
        recorder.emplace(check_interrupt);
    }
    // Each work reads its job duration, then its windows; each travel the row, then the entry
    // of the duration matrix.
    struct Steps {
        TimeReport& report;
        const TimeScheduler& scheduler;
        Hours hours;
        EventRecorder* events;

        void work(std::size_t, std::size_t loc) {
            const Duration job = at(scheduler.job_durations, loc);
            const Action action =
                Action::work(job, at(scheduler.time_windows, loc), loc, report.end_time);
            // The events go straight to the shared recorder; the next action reads its start from
            // the end_time this call leaves.
            report.extend(action_report(action, hours, events != nullptr, events));
        }
        void travel(std::size_t loc, std::size_t next) {
            const Action action =
                Action::travel(scheduler.travel_duration(loc, next), report.end_time);
            report.extend(action_report(action, hours, events != nullptr, events));
        }
    } steps{report, scheduler, Hours(scheduler.operation_times), recorder ? &*recorder : nullptr};
    run_route(route, 0, steps);
    if (recorder) {
        report.schedule = recorder->take();
    }
    return report;
}

}  // namespace ambling_heron
