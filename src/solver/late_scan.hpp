#pragma once

// The scans of first_improving while current is late, a template on whether their floors pass
// the clock's counts (under hours, with stretches) or instants. The two are compiled in
// translation units of their own, inline in first_improving (incremental.cpp) and in
// first_improving_on_counts (late_scan.cpp): together in one, the compiler's limit on a unit's
// growth stopped the inlining that each scan's loop needs.

#include "solver/incremental.hpp"
#include "solver/rotation_prefix.hpp"
#include "solver/timed_candidate.hpp"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace ambling_heron {

// The cut of a question whether a candidate is better than current.
inline Cut improving_cut(const Solution& current) {
    const TimeReport& report = *current.time_report;
    return Cut{true, report.lateness.seconds, report.traveling_time.seconds, Cut::unknown};
}

// How many candidates ahead a scan asks for the matrix entries it will read.
inline constexpr std::size_t prefetch_distance = 8;

template <bool OnCounts>
inline std::size_t IncrementalEvaluator::first_improving_late(LocalMove move,
                                                              std::size_t i,
                                                              std::size_t from,
                                                              std::size_t to) {
    if (schedule_ && move.kind == LocalMove::Kind::rotate_left) {
        // The candidates share their first run's states: each is a step on from the last.
        const TimeScheduler& scheduler = *penalizer_->time_scheduler();
        const std::int64_t lateness = current_.time_report->lateness.seconds;
        for (std::size_t j = from; j < to; ++j) {
            if (j < i + move.amount) {
                // The whole segment turned: current itself.
                if (improves({move, i, j})) {
                    return j;
                }
                continue;
            }
            const RotationPrefix::State run =
                rotation_prefix_.after(*schedule_, scheduler, current_, i, move.amount, j);
            if (run.lateness > lateness) {
                return to;  // lateness only grows along the run, which grows with j
            }
            // The check's own candidate, as in the scans below.
            TimedCandidate::FloorCheck check;
            if (TimedCandidate::rotated_left_rules_out<OnCounts>(*schedule_,
                                                                 scheduler,
                                                                 current_,
                                                                 Candidate{move, i, j},
                                                                 run,
                                                                 rotation_prefix_.start(),
                                                                 check)) {
                continue;
            }
            const Candidate candidate{move, i, j};
            Cut cut = improving_cut(current_);
            if (report_improves(candidate,
                                TimedCandidate::rotated_left_past_floor(
                                    *schedule_, scheduler, current_, candidate, cut, check))) {
                return j;
            }
        }
        return to;
    }
    const std::size_t n = current_.route.size();
    if (schedule_ && schedule_->stretches()) {
        // Most candidates are ruled out by their first floor: a loop compiled for the kind asks
        // it, and improves judges the rest.
        const TimeScheduler& scheduler = *penalizer_->time_scheduler();
        // Each kind's loop out of line: inline, they spent the unit's inlining budget that the
        // floors they call and the on-time scans need, and which of them the compiler inlined
        // moved with every change to the unit, by up to 5% of a timed descent.
        const auto scan = [&](auto kind) __attribute__((noinline)) {
            for (std::size_t j = from; j < to; ++j) {
                if (j + prefetch_distance < n) {
                    prefetch(i, j + prefetch_distance);
                }
                // The check gets its own candidate, which never leaves the inline code: one
                // that past_floor_improves also took lived in memory, stored in parts, and the
                // check's copy read it back as one, which waited on those stores.
                TimedCandidate::FloorCheck check;
                if (!TimedCandidate::floor_rules_out<decltype(kind)::value, OnCounts>(
                        *schedule_, scheduler, current_, Candidate{move, i, j}, check) &&
                    past_floor_improves({move, i, j}, check)) {
                    return j;
                }
            }
            return to;
        };
        using Kind = LocalMove::Kind;
        switch (move.kind) {
        case Kind::reverse:
            return scan(std::integral_constant<Kind, Kind::reverse>{});
        case Kind::swap:
            return scan(std::integral_constant<Kind, Kind::swap>{});
        case Kind::rotate_right:
            return scan(std::integral_constant<Kind, Kind::rotate_right>{});
        case Kind::rotate_left:
            break;
        }
    }
    for (std::size_t j = from; j < to; ++j) {
        if (j + prefetch_distance < n) {
            prefetch(i, j + prefetch_distance);
        }
        if (improves({move, i, j})) {
            return j;
        }
    }
    return to;
}

}  // namespace ambling_heron
