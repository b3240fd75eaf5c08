#include "penalizer/penalizer.hpp"

#include "error.hpp"
#include "penalties/time/schedule_simulation.hpp"

#include <utility>

namespace ambling_heron {
// Legs in route order, the return leg last, so the first failing lookup is the one reported.
TourDistance tour_distance(const Route& route, const DistanceMatrix& matrix) {
    TourDistance tour;
    const std::size_t n = route.size();
    for (std::size_t k = 0; k + 1 < n; ++k) {
        const std::uint64_t leg = matrix.distance(route[k], route[k + 1]);
        if (__builtin_add_overflow(tour.distance, leg, &tour.distance)) {
            tour.overflow = true;
        }
    }
    // An empty route fails here, at index 0 of length 0.
    const std::size_t first = at(route, 0);
    const std::uint64_t back = matrix.distance(route[n - 1], first);
    if (__builtin_add_overflow(tour.distance, back, &tour.distance)) {
        tour.overflow = true;
    }
    if (tour.overflow) {
        tour.distance = UINT64_MAX;
    }
    return tour;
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
