#pragma once

#include "penalties/time/time_windows.hpp"
#include "time/duration.hpp"
#include "time/instant.hpp"

#include <cstddef>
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

}  // namespace ambling_heron
