#pragma once

#include "time/duration.hpp"
#include "time/instant.hpp"

namespace ambling_heron {

// Daily operating hours, the same every day; they cannot span midnight.
struct OperationTimes {
    TimeOfDay daily_start;
    TimeOfDay daily_end;  // exclusive: at daily_end the day's activity is over

    OperationTimes(TimeOfDay daily_start, TimeOfDay daily_end);

    // How long until activity may go on; zero exactly within the hours.
    Duration waiting_time(TimeOfDay t) const {
        if (t < daily_start) {
            return daily_start - t;
        }
        if (t < daily_end) {
            return Duration{};
        }
        return Duration::of_seconds(seconds_per_day) + (daily_start - t);
    }
};

}  // namespace ambling_heron
