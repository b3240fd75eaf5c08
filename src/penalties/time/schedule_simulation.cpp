#include "penalties/time/schedule_simulation.hpp"

#include <utility>

namespace ambling_heron {

TimeReport action_report(Duration duration,
                         const TimeWindows* time_windows,
                         const std::optional<OperationTimes>& operation_times,
                         Instant start,
                         bool is_travel,
                         std::optional<std::size_t> location,
                         bool record_events) {
    ActionFigures figures;
    std::vector<ScheduleEvent> events;
    const Instant end = run_action(duration,
                                   time_windows,
                                   operation_times,
                                   start,
                                   is_travel,
                                   location.value_or(0),
                                   figures,
                                   record_events ? &events : nullptr);
    TimeReport report;
    report.schedule = std::move(events);
    report.start_time = start;
    report.end_time = end;
    report.duration = end - start;
    report.lateness = figures.lateness;
    report.working_time = figures.working;
    report.waiting_time = figures.waiting;
    report.traveling_time = figures.traveling;
    return report;
}

TimeReport simulate_route(const Route& route, const TimeScheduler& scheduler, bool record_events) {
    TimeReport report = TimeReport::starting_at(route_start(scheduler, at(route, 0)));
    struct Steps {
        TimeReport& report;
        const TimeScheduler& scheduler;
        bool record_events;

        void work(std::size_t, std::size_t loc) {
            simulate_work(report, scheduler, loc, record_events);
        }
        void travel(std::size_t loc, std::size_t next) {
            simulate_travel(report, scheduler, loc, next, record_events);
        }
    } steps{report, scheduler, record_events};
    run_route(route, 0, steps);
    return report;
}

void simulate_work(TimeReport& report,
                   const TimeScheduler& scheduler,
                   std::size_t loc,
                   bool record_events) {
    const Duration job = at(scheduler.job_durations, loc);
    const TimeWindows& windows = at(scheduler.time_windows, loc);
    report.extend(action_report(
        job, &windows, scheduler.operation_times, report.end_time, false, loc, record_events));
}

void simulate_travel(TimeReport& report,
                     const TimeScheduler& scheduler,
                     std::size_t loc,
                     std::size_t next,
                     bool record_events) {
    report.extend(action_report(scheduler.travel_duration(loc, next),
                                nullptr,
                                scheduler.operation_times,
                                report.end_time,
                                true,
                                std::nullopt,
                                record_events));
}

}  // namespace ambling_heron
