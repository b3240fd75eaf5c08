#pragma once

#include "local_moves/local_moves.hpp"
#include "output/solution.hpp"
#include "penalties/time/time_input.hpp"
#include "penalties/time/time_output.hpp"
#include "solver/fast/candidate.hpp"
#include "solver/fast/current_schedule.hpp"
#include "solver/fast/rotation_prefix.hpp"
#include "solver/fast/timed_candidate.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace ambling_heron {

// How many candidates ahead a scan asks for the matrix entries it will read.
inline constexpr std::size_t prefetch_distance = 8;

// The scans over j of timed candidates at a fixed i while current is late, and the judgement of
// one candidate by its first floor: the first j whose candidate improves current, as asking the
// judge of each candidate's report in turn gives. A template on whether the floors pass the
// clock's counts (under hours, with stretches) or instants; the evaluator compiles the two in
// translation units of their own (incremental.cpp and late_scan.cpp), since together in one the
// compiler's limit on a unit's growth stops the inlining that each scan's loop needs.
//
// `Judge` gives improves(candidate), whether a candidate improves current; takes(candidate,
// report), whether a candidate with that report (none: provably not better) does; and
// prefetch(i, j), a hint for the matrix entries of the candidate at (i, j) (j < n).
template <class Judge>
struct LateScan {
    ScheduleView view;
    const Solution& current;
    Judge judge;

    // The first j in [from, to) at which `move` at (i, j) improves current, or `to`.
    template <bool OnCounts>
    [[gnu::always_inline]] std::size_t first(RotationPrefix& prefix,
                                             LocalMove move,
                                             std::size_t i,
                                             std::size_t from,
                                             std::size_t to) const {
        if (!view.cache.stretches() && !facts(move.kind).shares_first_run) {
            return first_judged(judge, current.route.size(), move, i, from, to);
        }
        // The visit inline too: left to itself, the compiler may make it a call of its own.
        return with_kind(
            move.kind, [&](auto kind) __attribute__((always_inline)) {
                constexpr LocalMove::Kind K = decltype(kind)::value;
                if constexpr (facts(K).shares_first_run) {
                    return first_rotated_left<OnCounts>(prefix, move, i, from, to);
                } else if constexpr (K == LocalMove::Kind::rotate_right) {
                    return first_past_floor_apart<K, OnCounts>(*this, move, i, from, to);
                } else {
                    return first_past_floor<K, OnCounts>(*this, move, i, from, to);
                }
            });
    }

    // The same where every candidate is judged in turn, for any judge, over a route of n
    // locations.
    static std::size_t first_judged(const Judge& judge,
                                    std::size_t n,
                                    LocalMove move,
                                    std::size_t i,
                                    std::size_t from,
                                    std::size_t to) {
        for (std::size_t j = from; j < to; ++j) {
            if (j + prefetch_distance < n) {
                judge.prefetch(i, j + prefetch_distance);
            }
            if (judge.improves({move, i, j})) {
                return j;
            }
        }
        return to;
    }

    // Whether `move` of kind K (a reversal, a swap or a rotation to the right) at (i, j)
    // improves current, its first floor asked first, which rules most candidates out at a
    // fraction of the cost. Only where view.cache.stretches().
    // The check gets its own candidate, which never leaves the inline code: one that
    // past_floor_improves also takes lives in memory, stored in parts, and the check's copy
    // reads it back whole, which waits on those stores.
    template <LocalMove::Kind K, bool OnCounts>
    [[gnu::always_inline]] bool
    floor_then_improves(LocalMove move, std::size_t i, std::size_t j) const {
        TimedCandidate::FloorCheck check;
        return !TimedCandidate::floor_rules_out<K, OnCounts>(
                   view, current, Candidate{move, i, j}, check) &&
               past_floor_improves({move, i, j}, check);
    }

    // Whether a candidate that TimedCandidate::floor_rules_out let through with `check` improves
    // current.
    // Inline, so that a scan's parts never leave registers.
    [[gnu::always_inline]] bool past_floor_improves(const Candidate& candidate,
                                                    const TimedCandidate::FloorCheck& check) const {
        Cut cut = Cut::improving(*current.time_report);
        return judge.takes(candidate,
                           TimedCandidate(view, current, candidate).report_past_floor(cut, check));
    }

private:
    // The candidates share their first run's states: each is a step on from the last.
    template <bool OnCounts>
    [[gnu::always_inline]] std::size_t first_rotated_left(RotationPrefix& prefix,
                                                          LocalMove move,
                                                          std::size_t i,
                                                          std::size_t from,
                                                          std::size_t to) const {
        const std::int64_t lateness = current.time_report->lateness.seconds;
        for (std::size_t j = from; j < to; ++j) {
            if (j < i + move.amount) {
                // The whole segment turned: current itself.
                if (judge.improves({move, i, j})) {
                    return j;
                }
                continue;
            }
            const RotationPrefix::State run = prefix.after(view, current, i, move.amount, j);
            if (run.lateness > lateness) {
                return to;  // lateness only grows along the run, which grows with j
            }
            // The check's own candidate, as in floor_then_improves.
            TimedCandidate::FloorCheck check;
            if (TimedCandidate::rotated_left_rules_out<OnCounts>(
                    view, current, Candidate{move, i, j}, run, prefix.start(), check)) {
                continue;
            }
            const Candidate candidate{move, i, j};
            Cut cut = Cut::improving(*current.time_report);
            if (judge.takes(
                    candidate,
                    TimedCandidate(view, current, candidate).rotated_left_past_floor(cut, check))) {
                return j;
            }
        }
        return to;
    }

    // Most candidates are ruled out by their first floor: a loop compiled for the kind asks it,
    // and the judge takes the rest. The loops of reversals and swaps inline in the scan's caller;
    // the rotations' to the right, whose floor is the largest, gets a function of its own, inside
    // which its floor inlines (inline in the caller, it is called). Measured on days with windows
    // and no hours: all three apart, descents ran 3 % slower; all three inline, 5 % slower.
    // The scan comes by value, so that what it refers to stays in registers across the calls of
    // the loop.
    template <LocalMove::Kind K, bool OnCounts>
    [[gnu::noinline]] static std::size_t first_past_floor_apart(
        const LateScan scan, LocalMove move, std::size_t i, std::size_t from, std::size_t to) {
        return first_past_floor<K, OnCounts>(scan, move, i, from, to);
    }
    template <LocalMove::Kind K, bool OnCounts>
    [[gnu::always_inline]] static std::size_t first_past_floor(
        const LateScan scan, LocalMove move, std::size_t i, std::size_t from, std::size_t to) {
        const std::size_t n = scan.current.route.size();
        if constexpr (OnCounts) {
            // Every candidate's travel leaves from one origin at i > 0, asked once for the scan.
            const ScheduleView::Origin origin =
                i > 0 ? scan.view.counted_origin(i) : ScheduleView::Origin{};
            for (std::size_t j = from; j < to; ++j) {
                if (j + prefetch_distance < n) {
                    scan.judge.prefetch(i, j + prefetch_distance);
                }
                // The check's own candidate, as in floor_then_improves.
                TimedCandidate::FloorCheck check;
                const Candidate candidate{move, i, j};
                const ScheduleView::Origin start =
                    i > 0 ? origin
                          : scan.view.counted_start(candidate.location(scan.current.route, 0));
                if (!TimedCandidate::floor_rules_out<K, true>(
                        scan.view, scan.current, candidate, check, &start) &&
                    scan.past_floor_improves({move, i, j}, check)) {
                    return j;
                }
            }
            return to;
        }
        for (std::size_t j = from; j < to; ++j) {
            if (j + prefetch_distance < n) {
                scan.judge.prefetch(i, j + prefetch_distance);
            }
            if (scan.template floor_then_improves<K, OnCounts>(move, i, j)) {
                return j;
            }
        }
        return to;
    }
};

}  // namespace ambling_heron
