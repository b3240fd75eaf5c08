#pragma once

#include <cstdint>

namespace ambling_heron {

// When the search only asks whether a candidate is better, its evaluation may stop as soon as it
// cannot be: lateness only grows along a route, so once a bound on the candidate's reaches
// current's and its travel is longer, or passes current's, it is not better.
struct Cut {
    bool on;
    std::int64_t current_lateness;
    std::int64_t current_travel;
    std::int64_t travel;  // the candidate's, or unknown: then only lateness cuts
    static constexpr std::int64_t unknown = INT64_MIN;

    // The cut of a question whether a candidate is better than current, which has `report`.
    static Cut improving(const TimeReport& report) {
        return Cut{true, report.lateness.seconds, report.traveling_time.seconds, unknown};
    }

    bool hopeless(std::int64_t lateness_bound) const {
        return on && (lateness_bound > current_lateness ||
                      (lateness_bound == current_lateness && travel > current_travel));
    }
};

}  // namespace ambling_heron
