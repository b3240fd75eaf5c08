#include "solver/fast/moved_behind.hpp"

#include <algorithm>

namespace ambling_heron {

std::size_t first_late_behind(const CurrentSchedule& cache,
                              const WindowOrder& order,
                              LocalMove move,
                              std::size_t i,
                              std::size_t from,
                              std::size_t to,
                              std::int64_t lateness) {
    using Kind = LocalMove::Kind;
    using State = CurrentSchedule::State;
    if (i == 0 || move.kind == Kind::rotate_left || !cache.stretches() ||
        cache.schedule().clock().hours) {
        return to;
    }
    const State& before = cache.after_work(i - 1);
    // How far past m the first candidate lies that puts a later position before i..m, and
    // where the run that it puts behind starts.
    const std::size_t behind = move.kind == Kind::rotate_right ? move.amount : 1;
    const std::size_t first = move.kind == Kind::swap ? i + 1 : i;
    for (std::size_t m = first; m + behind < to; ++m) {
        State run{std::max(before.end, order.least_end_from(m + behind)), 0};
        cache.pass_stretch(run, first, m, move.kind == Kind::reverse);
        std::int64_t bound = before.lateness + std::max<std::int64_t>(0, run.lateness);
        if (move.kind == Kind::swap) {
            State last{run.end, 0};
            cache.pass_stretch(last, i, i, false);
            bound += std::max<std::int64_t>(0, last.lateness);
        }
        if (bound > lateness) {
            return std::max(from, m + behind);
        }
    }
    return to;
}

}  // namespace ambling_heron
