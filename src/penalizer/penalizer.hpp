#pragma once

#include "output/solution.hpp"
#include "penalties/distance/distance_matrix.hpp"
#include "penalties/time/time_input.hpp"

#include <compare>
#include <cstdint>
#include <functional>
#include <optional>

namespace ambling_heron {

// Scores routes and orders solutions. Never changed after construction.
class Penalizer {
public:
    Penalizer(DistanceMatrix distance_matrix, std::optional<TimeScheduler> time_scheduler);

    // Takes the route over. Only an evaluation with record_events fills the schedule; while it
    // records, check_interrupt (when given and set) is called every few thousand events and may
    // throw to end it.
    Solution penalize(Route route,
                      bool record_events,
                      const std::function<void()>* check_interrupt = nullptr) const;

    // The order of solutions: less when a is better. With time inputs the time figures decide
    // first and distance breaks their ties; without them distance alone.
    std::strong_ordering compare(const Solution& a, const Solution& b) const;
    // Strict: equal figures throughout are not better.
    bool is_better(const Solution& a, const Solution& b) const { return compare(a, b) < 0; }

    // The two parts of that order. Time figures in the order they decide: lateness, traveling
    // time, duration, waiting time.
    // Inline: the fast evaluator asks it for every candidate it evaluates to the end.
    static std::strong_ordering compare_time_figures(const TimeReport& a, const TimeReport& b) {
        if (a.lateness != b.lateness) {
            return a.lateness <=> b.lateness;
        }
        if (a.traveling_time != b.traveling_time) {
            return a.traveling_time <=> b.traveling_time;
        }
        if (a.duration != b.duration) {
            return a.duration <=> b.duration;
        }
        return a.waiting_time <=> b.waiting_time;
    }
    // A tour whose sum passed 2^64 - 1 ranks after every tour that fits.
    static std::strong_ordering compare_distances(std::uint64_t a_distance,
                                                  bool a_overflow,
                                                  std::uint64_t b_distance,
                                                  bool b_overflow) {
        if (a_overflow != b_overflow) {
            return a_overflow ? std::strong_ordering::greater : std::strong_ordering::less;
        }
        return a_distance <=> b_distance;
    }

    const DistanceMatrix& distance_matrix() const { return distance_matrix_; }
    const std::optional<TimeScheduler>& time_scheduler() const { return time_scheduler_; }

private:
    DistanceMatrix distance_matrix_;
    std::optional<TimeScheduler> time_scheduler_;
};

// Length of the closed tour, legs in route order and the return leg last; a sum past 2^64 - 1
// saturates and sets overflow.
struct TourDistance {
    std::uint64_t distance = 0;
    bool overflow = false;
};
TourDistance tour_distance(const Route& route, const DistanceMatrix& matrix);

// The same sum over a tour of n > 0 locations that starts at `first`, with location(k) at
// position k and `leg(a, b)` the leg a -> b: what tour_distance sums, for a route that need not
// be built (a candidate's, read from current's).
template <class Location, class Leg>
TourDistance closed_tour_distance(std::size_t n, std::size_t first, Location location, Leg leg) {
    TourDistance tour;
    for (std::size_t k = 0; k + 1 < n; ++k) {
        if (__builtin_add_overflow(
                tour.distance, leg(location(k), location(k + 1)), &tour.distance)) {
            tour.overflow = true;
        }
    }
    if (__builtin_add_overflow(tour.distance, leg(location(n - 1), first), &tour.distance)) {
        tour.overflow = true;
    }
    if (tour.overflow) {
        tour.distance = UINT64_MAX;
    }
    return tour;
}

}  // namespace ambling_heron
