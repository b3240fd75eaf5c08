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
    // The kinds of the header's rules alone: another kind is never cut.
    const bool ruled =
        move.kind == Kind::reverse || move.kind == Kind::swap || move.kind == Kind::rotate_right;
    if (i == 0 || !ruled || !cache.stretches() || cache.schedule().clock().hours) {
        return to;
    }
    const State& before = cache.after_work(i - 1);
    // How far past m the first candidate lies that puts a later position before i..m, and
    // where the run that it puts behind starts.
    const std::size_t behind = move.kind == Kind::rotate_right ? move.amount : 1;
    const std::size_t first = move.kind == Kind::swap ? i + 1 : i;
    if (first + behind >= to) {
        return to;
    }
    // Whether the candidates from m + behind on are later than `lateness`.
    const auto later = [&](std::size_t m) {
        State run{std::max(before.end, order.least_end_from(m + behind)), 0};
        cache.pass_stretch(run, first, m, move.kind == Kind::reverse);
        std::int64_t bound = before.lateness + std::max<std::int64_t>(0, run.lateness);
        if (move.kind == Kind::swap) {
            State last{run.end, 0};
            cache.pass_stretch(last, i, i, false);
            bound += std::max<std::int64_t>(0, last.lateness);
        }
        return bound > lateness;
    };
    // The longest run first: where it is not that late, most often no shorter one is, and the
    // scan pays one floor. Where it is, the first m that is lies near i most often: m at doubling
    // steps past the run's first position, O(log n) floors.
    const std::size_t last = to - behind - 1;
    if (!later(last)) {
        return to;
    }
    for (std::size_t step = 1, m = first; m < last; m += step, step *= 2) {
        if (later(m)) {
            return std::max(from, m + behind);
        }
    }
    return std::max(from, last + behind);
}

}  // namespace ambling_heron
