#pragma once

#include "output/solution.hpp"
#include "penalties/distance/distance_matrix.hpp"
#include "penalties/time/time_input.hpp"

#include <optional>

namespace ambling_heron {

// Scores routes and orders solutions. Never changed after construction.
class Penalizer {
public:
    Penalizer(DistanceMatrix distance_matrix, std::optional<TimeScheduler> time_scheduler);

    // Takes the route over. Only an evaluation with record_events fills the schedule.
    Solution penalize(Route route, bool record_events) const;

    // Strict: equal figures throughout are not better.
    bool is_better(const Solution& a, const Solution& b) const;

    const DistanceMatrix& distance_matrix() const { return distance_matrix_; }
    const std::optional<TimeScheduler>& time_scheduler() const { return time_scheduler_; }

private:
    DistanceMatrix distance_matrix_;
    std::optional<TimeScheduler> time_scheduler_;
};

// The timed evaluation of a route: work at each location, then travel on, the last travel back
// to the first location; the schedule starts at the first window of the first location.
TimeReport simulate_route(const Route& route, const TimeScheduler& scheduler, bool record_events);

}  // namespace ambling_heron
