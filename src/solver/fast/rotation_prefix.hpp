#pragma once

#include "output/solution.hpp"
#include "penalties/time/time_input.hpp"
#include "solver/fast/current_schedule.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ambling_heron {

// What a scan over j of rotations to the left by k at a fixed i shares: every such candidate
// visits current's positions i + k .. j first, in order and from the same state, so the state
// after the work at position p is the one after p - 1 carried one travel and one work on, for
// every j at once. Made lazily up to the j asked, for one current, one i and one k; refresh
// forgets it. Exactly the states a simulation of each candidate reaches there. Once it reaches
// a position at the instant current did, the works depending on the instant alone, the states
// from there are current's with the lateness shifted, and need no simulation.
class RotationPrefix {
public:
    using State = CurrentSchedule::State;

    void forget() { i_ = SIZE_MAX; }

    // The state after the work at current's position j (i + k <= j) of the candidate at (i, j),
    // and the instant its schedule starts. Inline for the step a scan asks at nearly every j,
    // one position on from the last.
    State after(const ScheduleView& view,
                const Solution& current,
                std::size_t i,
                std::size_t k,
                std::size_t j) {
        if (i == i_ && k == k_) {
            if (j >= met_) {
                return shifted(view.cache, j);
            }
            if (j == i + k + made_) {
                return step(view, current.route, j) ? shifted(view.cache, j) : after_[made_ - 1];
            }
        }
        return extended(view, current, i, k, j);
    }
    std::int64_t start() const { return start_; }

private:
    // Whether `state`, before the work at position p, is where current's schedule stood there;
    // then the prefix has met it at p.
    bool meets(const CurrentSchedule& cache, const State& state, std::size_t p) {
        const State& reference = cache.before_work(p);
        if (state.end != reference.end) {
            return false;
        }
        met_ = p;
        shift_ = state.lateness - reference.lateness;
        return true;
    }
    // The prefix carried on to position p from the last state made: the travel there, then
    // either the meeting with current's schedule (true) or the work, kept. Always inline: it is
    // after's common path, where a call costs more than the step.
    [[gnu::always_inline]] bool step(const ScheduleView& view, const Route& r, std::size_t p) {
        State state = after_[made_ - 1];
        view.cache.schedule().travel(state, view.cache.leg_after(p - 1));
        if (meets(view.cache, state, p)) {
            return true;
        }
        view.work(state, r[p]);
        // Field by field: copied whole, the state stays in memory and its copy reads back whole
        // what the work stores in parts.
        State& made = after_[made_++];
        made.end = state.end;
        made.lateness = state.lateness;
        return false;
    }
    // From where the prefix met current's schedule, the states are current's, shifted.
    State shifted(const CurrentSchedule& cache, std::size_t j) const {
        const State& reference = cache.after_work(j);
        return State{reference.end, reference.lateness + shift_};
    }
    // after, in every case.
    State extended(const ScheduleView& view,
                   const Solution& current,
                   std::size_t i,
                   std::size_t k,
                   std::size_t j);

    std::size_t i_ = SIZE_MAX;
    std::size_t k_ = 0;
    std::int64_t start_ = 0;
    // after_[p - i - k]: after the work at position p, before met_, for the first made_ of them
    // (sized for a route once: a growing vector's push costs as much as the step)
    std::vector<State> after_;
    std::size_t made_ = 0;
    std::size_t met_ = SIZE_MAX;  // the position reached at current's instant, if any
    std::int64_t shift_ = 0;      // the lateness there less current's
};

}  // namespace ambling_heron
