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

}  // namespace ambling_heron
