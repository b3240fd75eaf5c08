#include "solver/fast/rotation_prefix.hpp"

namespace ambling_heron {

RotationPrefix::State RotationPrefix::extended(const CurrentSchedule& cache,
                                               const TimeScheduler& scheduler,
                                               const Solution& current,
                                               std::size_t i,
                                               std::size_t k,
                                               std::size_t j) {
    const Route& r = current.route;
    if (i != i_ || k != k_) {
        i_ = i;
        k_ = k;
        after_.resize(r.size());
        made_ = 0;
        met_ = SIZE_MAX;
        // Where the candidate's work at position i (current's i + k) may start.
        State state = cache.start_at(scheduler, current, i, r[i + k], start_);
        if (!meets(cache, state, i + k)) {
            cache.schedule().work(state, scheduler, r[i + k]);
            after_[made_++] = state;
        }
    }
    if (met_ == SIZE_MAX) {
        for (std::size_t p = i + k + made_; p <= j; ++p) {
            if (step(cache, scheduler, r, p)) {
                break;
            }
        }
    }
    if (j >= met_) {
        return shifted(cache, j);
    }
    return after_[j - i - k];
}

}  // namespace ambling_heron
