#include "penalizer/penalizer.hpp"

#include "error.hpp"
#include "penalties/time/schedule_simulation.hpp"

#include <utility>

namespace ambling_heron {
// Legs in route order, the return leg last, so the first failing lookup is the one reported.
TourDistance tour_distance(const Route& route, const DistanceMatrix& matrix) {
    // An empty route fails here, at index 0 of length 0; a route that is not fails no lookup
    // sooner for taking its first location first.
    const std::size_t first = at(route, 0);
    return closed_tour_distance(
        route.size(),
        first,
        [&](std::size_t k) { return route[k]; },
        [&](std::size_t a, std::size_t b) { return matrix.distance(a, b); });
}

Penalizer::Penalizer(DistanceMatrix distance_matrix, std::optional<TimeScheduler> time_scheduler)
    : distance_matrix_(std::move(distance_matrix))
    , time_scheduler_(std::move(time_scheduler)) {}

Solution Penalizer::penalize(Route route,
                             bool record_events,
                             const std::function<void()>* check_interrupt) const {
    const TourDistance tour = tour_distance(route, distance_matrix_);
    Solution solution;
    if (time_scheduler_) {
        solution.time_report =
            simulate_route(route, *time_scheduler_, record_events, check_interrupt);
    }
    solution.route = std::move(route);
    solution.distance = tour.distance;
    solution.distance_overflow = tour.overflow;
    return solution;
}

std::strong_ordering Penalizer::compare(const Solution& a, const Solution& b) const {
    // Lateness decides first; distance only breaks ties left by every time figure.
    if (time_scheduler_ && a.time_report && b.time_report) {
        if (const auto order = compare_time_figures(*a.time_report, *b.time_report); order != 0) {
            return order;
        }
    }
    return compare_distances(a.distance, a.distance_overflow, b.distance, b.distance_overflow);
}

}  // namespace ambling_heron
