/*
 * Makes the states shared by a scan's left rotations on demand: a new i or k restarts them, a
 * later j extends them.
 */
#include "solver/fast/rotation_prefix.hpp"

namespace ambling_heron {

RotationPrefix::State RotationPrefix::extended(const ScheduleView& view,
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
        State state = view.start_at(current, i, r[i + k], start_);
        // Meeting at once stores nothing; the met_ it sets then keeps step from reading
        // after_[made_ - 1] with made_ at 0.
        if (!meets(view.cache, state, i + k)) {
            view.work(state, r[i + k]);
            after_[made_++] = state;
        }
    }
    // With i + k = 5 and made_ = 2, positions 5 and 6 are kept and stepping resumes at 7.
    if (met_ == SIZE_MAX) {
        for (std::size_t p = i + k + made_; p <= j; ++p) {
            if (step(view, r, p)) {
                break;
            }
        }
    }
    if (j >= met_) {
        return shifted(view.cache, j);
    }
    return after_[j - i - k];
}

}  // namespace ambling_heron
