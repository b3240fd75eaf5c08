#include "solver/rotation_prefix.hpp"

namespace ambling_heron {

const RotationPrefix::State& RotationPrefix::after(const CurrentSchedule& cache,
                                                   const TimeScheduler& scheduler,
                                                   const Solution& current,
                                                   std::size_t i,
                                                   std::size_t k,
                                                   std::size_t j) {
    const Route& r = current.route;
    if (i != i_ || k != k_) {
        i_ = i;
        k_ = k;
        after_.clear();
        after_.reserve(r.size());
        // Where the candidate's work at position i (current's i + k) may start.
        State state = cache.start_at(scheduler, current, i, r[i + k], start_);
        cache.schedule().work(state, scheduler, r[i + k]);
        after_.push_back(state);
    }
    for (std::size_t p = i + k + after_.size(); p <= j; ++p) {
        State state = after_.back();
        cache.travel_on(state, scheduler, r[p - 1], r[p]);
        cache.schedule().work(state, scheduler, r[p]);
        after_.push_back(state);
    }
    return after_[j - i - k];
}

}  // namespace ambling_heron
