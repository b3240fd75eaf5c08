/*
 * Steps through the run that a left rotation moves forward, keeping each state so that a larger j
 * resumes where the last call stopped. Once a state's end equals current's own before the same
 * work, stepping stops and a lateness shift on current's cached states answers instead.
 */
#include "solver/rotation_prefix.hpp"

namespace ambling_heron {

RotationPrefix::State RotationPrefix::extended(const CurrentSchedule& cache,
                                               const TimeScheduler& scheduler,
                                               const Solution& current,
                                               std::size_t i,
                                               std::size_t k,
                                               std::size_t j) {
    const Route& r = current.route;
    const auto met = [&](const State& state, std::size_t p) {
        const State& reference = cache.before_work(p);
        if (state.end != reference.end) {
            return false;
        }
        met_ = p;
        shift_ = state.lateness - reference.lateness;
        return true;
    };
    // Kept states are matched by i and k alone, not by current's route.
    if (i != i_ || k != k_) {
        i_ = i;
        k_ = k;
        after_.resize(r.size());
        made_ = 0;
        met_ = SIZE_MAX;
        // Where the candidate's work at position i (current's i + k) may start.
        State state = cache.start_at(scheduler, current, i, r[i + k], start_);
        if (!met(state, i + k)) {
            cache.schedule().work(state, scheduler, r[i + k]);
            after_[made_++] = state;
        }
    }
    // made_ is at least 1 here: the first state either met or was stored. With i = 2, k = 1, made_
    // = 2, p starts at 5.
    if (met_ == SIZE_MAX) {
        for (std::size_t p = i + k + made_; p <= j; ++p) {
            State state = after_[made_ - 1];
            cache.travel_on(state, scheduler, r[p - 1], r[p]);
            if (met(state, p)) {
                break;
            }
            cache.schedule().work(state, scheduler, r[p]);
            after_[made_++] = state;
        }
    }
    // The meeting position itself has no entry in after_.
    if (j >= met_) {
        return shifted(cache, j);
    }
    return after_[j - i - k];
}

}  // namespace ambling_heron
