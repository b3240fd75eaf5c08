#pragma once

// The fast evaluator: whether a local move improves the current solution, with exactly the
// answer a full evaluation gives (Penalizer::penalize, then Penalizer::compare), from caches of
// current that an accepted move refreshes only where it changed them. Its parts:
//   incremental       IncrementalEvaluator, what the solver talks to: holds current and the
//                     caches, judges candidates and scans of them, accepts moves
//   tour_length       the length of current's tour and its candidates'; on distances alone the
//                     dense copies and the bounds by blocks that let a scan pass candidates over
//   current_schedule  what a timed candidate needs of current's schedule, in whole seconds
//   timed_candidate   one candidate's schedule from those caches, cut short once it cannot be
//                     better, and the floors that rule most candidates out before it
//   late_scan         the scans over j of timed candidates while current is late
//   rotation_prefix   the states that a scan of rotations to the left shares
//   leg_sums          sums of current's legs and a move's change of a tour's total
//   window_order      where a timed scan reaches candidates all later than current by the order
//                     of windows
//   candidate         a move at (i, j)
//   sorted_blocks, band_counts   the counts of remainders that give a stretch's nights
// The design, the invariants and how to add a move: docs/design/fast-evaluator.md.

#include "local_moves/local_moves.hpp"
#include "output/solution.hpp"
#include "penalizer/penalizer.hpp"
#include "penalties/time/time_output.hpp"
#include "solver/fast/candidate.hpp"
#include "solver/fast/current_schedule.hpp"
#include "solver/fast/late_scan.hpp"
#include "solver/fast/rotation_prefix.hpp"
#include "solver/fast/timed_candidate.hpp"
#include "solver/fast/tour_length.hpp"
#include "solver/fast/wide_tour_length.hpp"
#include "solver/fast/window_order.hpp"

#include <cstddef>
#include <optional>

namespace ambling_heron {

// Decides whether a move improves the current solution with exactly the answer a full evaluation
// gives, from caches of it: what its tour's length needs, and with time inputs what a timed
// candidate needs. It holds current, so that every answer is about the solution its caches were
// made for. Only built for inputs under which no evaluation of any permutation can fail, so
// skipping work never skips a failure. Points at the penalizer, which must outlive it in place.
class IncrementalEvaluator {
public:
    // None when some evaluation could fail (a short row or list, a location without windows,
    // instants or durations that could leave their range): the search then evaluates in full.
    static std::optional<IncrementalEvaluator> make(const Penalizer& penalizer, Solution current);

    const Solution& current() const { return current_; }
    // Takes a new current solution over, and makes the caches for it.
    void reset(Solution current);

    // True when the candidate gives a strictly better solution than current.
    bool improves(const Candidate& candidate) const;

    // The first j in [from, to) at which `move` at (i, j) improves current, in order, or `to`
    // when none does: what asking improves for each j in turn gives, in one call, so that a scan
    // on distances alone runs in a tight loop. Makes the bounds such a scan reads.
    std::size_t first_improving(LocalMove move, std::size_t i, std::size_t from, std::size_t to);

    // Applies the candidate, which improves current, to current: the moved route with the
    // figures this evaluator derives for it (a full evaluation's, as the differential tests
    // check), and the caches refreshed for a route that changed at positions i..j.
    void accept(const Candidate& candidate);

    // The figures of the candidate's schedule (without events) as this evaluator derives them,
    // with time inputs; what improves compares, short of its early cuts.
    TimeReport candidate_report(const Candidate& candidate) const;

private:
    IncrementalEvaluator(const Penalizer& penalizer,
                         TourLength length,
                         std::optional<CurrentSchedule> schedule,
                         std::optional<TourLength> travel,
                         std::optional<WindowOrder> order,
                         std::optional<WideTourLength> wide,
                         Solution current);

    // Recomputes the caches from position `from` on, for a current whose route changed only at
    // positions from..to; allocates nothing.
    void refresh(std::size_t from = 0, std::size_t to = SIZE_MAX);

    // Asks for the entry of j's row in i's column, which swaps and rotations at (i, j) read: on
    // matrices larger than the cache a scan over j otherwise waits on memory at every such
    // candidate. A hint only: it changes no result. The dense copies need none.
    void prefetch(std::size_t i, std::size_t j) const {
        const Route& r = current_.route;
        __builtin_prefetch(&penalizer_->distance_matrix().rows[r[j]][r[i]]);
        if (schedule_ && schedule_->reads_durations()) {
            __builtin_prefetch(&penalizer_->time_scheduler()->duration_matrix[r[j]][r[i]]);
        }
    }

    bool timed_improves(const Candidate& candidate) const;
    // improves with time inputs, after asking whether the candidate's first floor rules it out,
    // which most candidates' does at a fraction of the cost.
    // The candidate comes in parts: one that the caller builds is read back whole, which waits
    // on the stores of its parts.
    bool floor_then_improves(LocalMove move, std::size_t i, std::size_t j) const;
    // Whether a candidate with that report (none: provably not better) improves current.
    bool report_improves(const Candidate& candidate,
                         const std::optional<TimeReport>& report) const {
        return report && better(candidate, *report);
    }
    // Whether a candidate with that report improves current, which then keeps it for accept.
    bool better(const Candidate& candidate, const TimeReport& report) const;
    // Keeps the report of a candidate found better for accept; true.
    bool found(const Candidate& candidate, const TimeReport& report) const;

    // What the late scans ask of this evaluator (see LateScan).
    struct Judge {
        const IncrementalEvaluator& evaluator;

        bool improves(const Candidate& candidate) const { return evaluator.improves(candidate); }
        bool takes(const Candidate& candidate, const std::optional<TimeReport>& report) const {
            return evaluator.report_improves(candidate, report);
        }
        void prefetch(std::size_t i, std::size_t j) const { evaluator.prefetch(i, j); }
    };
    // Current's schedule with the time inputs, as the timed parts read them; only with time
    // inputs.
    ScheduleView schedule_view() const { return {*schedule_, *penalizer_->time_scheduler()}; }
    // The late scans over current's schedule; only with time inputs.
    LateScan<Judge> late_scan() const { return {schedule_view(), current_, Judge{*this}}; }
    // first_improving while current is late, under hours with stretches (see
    // TimedCandidate::floor_rules_out): the scans on counts, compiled apart (see LateScan).
    std::size_t
    first_improving_on_counts(LocalMove move, std::size_t i, std::size_t from, std::size_t to);
    // first_improving with time inputs, short of the order of windows.
    std::size_t first_timed(LocalMove move, std::size_t i, std::size_t from, std::size_t to);
    // first_improving while current is on time, with the travel's sums and bounds.
    std::size_t
    first_improving_on_time(LocalMove move, std::size_t i, std::size_t from, std::size_t to);

    const Penalizer* penalizer_;
    Solution current_;
    TourLength length_;
    std::optional<CurrentSchedule> schedule_;  // with time inputs
    // With time inputs, the tour's travel seconds as a tour length: while current is on time, a
    // better candidate stays on time and travels no longer, and the bounds of distance scans
    // pass over the blocks of candidates that travel longer. It reads the legs and their sums
    // from schedule_ (travel_legs), and keeps only its floors, made again where a scan reads
    // them after a move changed them.
    std::optional<TourLength> travel_;
    // With time inputs, where some location has one window that fits its job and no hours apply:
    // the tails of timed scans that the order of windows shows later than current, which those
    // scans stop before.
    std::optional<WindowOrder> order_;
    // On distances alone, where the dense copies cannot hold the entries (n times the largest
    // past 2^61, tours that may pass 2^64 - 1 among them): the lengths in 128 bits, which the
    // scans read instead.
    std::optional<WideTourLength> wide_;
    // The states a scan of rotations to the left shares (with time inputs).
    RotationPrefix rotation_prefix_;
    // With time inputs, the report of the last candidate found better than current, which
    // accept takes over when it accepts that one: a report the cut lets through is whole, the
    // same as one without a cut. Mutable, as a record of what the last question found.
    struct Found {
        bool on;
        Candidate candidate;
        TimeReport report;
    };
    mutable Found found_{};
};

}  // namespace ambling_heron
