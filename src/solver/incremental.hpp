#pragma once

#include "local_moves/local_moves.hpp"
#include "output/solution.hpp"
#include "penalizer/penalizer.hpp"
#include "penalties/time/schedule_simulation.hpp"
#include "penalties/time/whole_seconds.hpp"
#include "time/duration.hpp"
#include "time/instant.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace ambling_heron {

// Decides whether a move improves `current` with exactly the answer a full evaluation gives,
// from caches of `current`: prefix sums of the forward and backward legs (distance and travel
// time), the simulation state before and after every position, and the sums that settle a
// stretch past its windows at once. Only built for inputs under which no evaluation of any
// permutation can fail, so skipping work never skips a failure.
class IncrementalEvaluator {
public:
    // None when some evaluation could fail (a short row or list, a location without windows,
    // instants or durations that could leave their range): the search then evaluates in full.
    static std::optional<IncrementalEvaluator> make(const Penalizer& penalizer);

    // Recomputes the caches for a new current solution, from position `from` on when current's
    // route changed only at positions from..to; allocates nothing.
    void refresh(const Penalizer& penalizer,
                 const Solution& current,
                 std::size_t from = 0,
                 std::size_t to = SIZE_MAX);

    // Applies `move` at (i, j), which improves current, to current: the moved route with the
    // figures this evaluator derives for it (a full evaluation's, as the differential tests
    // check), and the caches refreshed for a route that changed at positions i..j.
    void accept(const Penalizer& penalizer,
                Solution& current,
                LocalMove move,
                std::size_t i,
                std::size_t j);

    // True when applying `move` at (i, j) to current gives a strictly better solution.
    bool improves(const Penalizer& penalizer,
                  const Solution& current,
                  LocalMove move,
                  std::size_t i,
                  std::size_t j) const;

    // The first j in [from, to) at which `move` at (i, j) improves current, in order, or `to`
    // when none does: what asking improves for each j in turn gives, in one call, so that a scan
    // on distances alone runs in a tight loop.
    std::size_t first_improving(const Penalizer& penalizer,
                                const Solution& current,
                                LocalMove move,
                                std::size_t i,
                                std::size_t from,
                                std::size_t to) const;

    // The figures of the candidate's schedule (without events) as this evaluator derives them,
    // with time inputs; what improves compares, short of its early cuts.
    TimeReport candidate_report(const Penalizer& penalizer,
                                const Solution& current,
                                LocalMove move,
                                std::size_t i,
                                std::size_t j) const;

private:
    using State = WholeSecondState;

    // Asks for the entry of j's row in i's column, which swaps and rotations at (i, j) read: on
    // matrices larger than the cache a scan over j otherwise waits on memory at every such
    // candidate. A hint only: it changes no result. The dense copies need none.
    void prefetch(const Penalizer& penalizer, const Route& r, std::size_t i, std::size_t j) const {
        __builtin_prefetch(&penalizer.distance_matrix().rows[r[j]][r[i]]);
        if (timed_ && travel_rows_.empty()) {
            __builtin_prefetch(&penalizer.time_scheduler()->duration_matrix[r[j]][r[i]]);
        }
    }

    // Whether the dense copies exist (on distances alone, every entry in 32 bits); `visit` is
    // then called with the legs they give.
    bool dense() const { return !into16_.empty() || !into32_.empty(); }
    template <class Visit>
    auto with_dense_legs(Visit visit) const;

    // The positive seconds of the travel from a to b (zero when it takes no time), from the
    // dense copy when there is one.
    std::int64_t
    travel_seconds(const TimeScheduler& scheduler, std::size_t a, std::size_t b) const {
        return travel_rows_.empty() ? positive_seconds(scheduler.duration_matrix[a][b])
                                    : travel_rows_[a * n_ + b];
    }
    // The travel on from loc to next.
    void travel_on(State& state,
                   const TimeScheduler& scheduler,
                   std::size_t loc,
                   std::size_t next) const {
        schedule_.travel(state, travel_seconds(scheduler, loc, next));
    }
    // The works at current's positions first..last and the travels between them, visited
    // forwards or backwards from a state past every window of them, in a few operations per
    // night the stretch spans (see the definition).
    void pass_stretch(State& state, std::size_t first, std::size_t last, bool backward) const;

    // Lower bounds for scans on the dense copies. A move's change of the tour's length at (i, j)
    // is a part that depends on i alone, plus legs between i's locations and j's, plus a part
    // that depends on j alone (current's legs around j, and a reversal's change of the inside).
    // Each leg between the two sides is at least the least leg out of or into its j-side
    // location, so the change is at least the i part plus floor(j), a sum over j's side only.
    // A candidate whose bound is not negative cannot improve, and a block of positions whose
    // least floor gives such a bound holds none. Floors are made lazily, one kind of move at a
    // time, from where an accepted move left them stale.
    //
    // Swaps have none: four of their legs join the two sides, so on a good tour their bound is
    // almost never positive, and checking it only cost time.
    static constexpr std::size_t floor_block = 32;
    static constexpr std::size_t floor_kinds = 5;  // reverse, rotate left, rotate right by 1..3
    static constexpr std::int64_t no_floor = INT64_MAX / 4;  // positions a bound never covers
    static std::size_t floor_kind(LocalMove move) {
        return move.kind == LocalMove::Kind::rotate_right  ? 1 + move.amount
               : move.kind == LocalMove::Kind::rotate_left ? 1
                                                           : 0;
    }
    // The least j - i at which a floor covers the pair: from there the move's legs are its
    // generic ones (a rotation of the whole segment differs).
    static std::size_t least_span(LocalMove move) {
        return move.kind == LocalMove::Kind::reverse ? 1 : move.amount;
    }
    // Current's legs from position a to b (a <= b), as a signed figure for the bounds.
    std::int64_t forward_legs(std::size_t a, std::size_t b) const {
        return static_cast<std::int64_t>(forward_[b] - forward_[a]);
    }
    template <class Legs>
    std::int64_t floor_at(const Legs& legs, const Route& r, LocalMove move, std::size_t j) const;
    // Makes the floors of `kind` up to the end of `block`, and gives the block's least.
    template <class Legs>
    std::int64_t block_floor(const Legs& legs,
                             const Route& r,
                             LocalMove move,
                             std::size_t kind,
                             std::size_t block) const;
    template <class Legs>
    std::int64_t own_change(const Legs& legs, const Route& r, LocalMove move, std::size_t i) const;

    template <class Legs>
    std::size_t first_shorter(const Legs& legs,
                              const Solution& current,
                              LocalMove move,
                              std::size_t i,
                              std::size_t from,
                              std::size_t to) const;
    std::uint64_t candidate_distance(const Penalizer& penalizer,
                                     const Route& route,
                                     LocalMove move,
                                     std::size_t i,
                                     std::size_t j) const;
    std::int64_t candidate_travel(const TimeScheduler& scheduler,
                                  const Route& route,
                                  LocalMove move,
                                  std::size_t i,
                                  std::size_t j) const;
    // When the search only asks whether a candidate is better, its evaluation may stop as soon
    // as it cannot be: lateness only grows along a route, so once a bound on the candidate's
    // reaches current's and its travel is longer, or passes current's, it is not better.
    struct Cut {
        bool on;
        std::int64_t current_lateness;
        std::int64_t current_travel;
        std::int64_t travel;  // the candidate's, or unknown: then only lateness cuts
        static constexpr std::int64_t unknown = INT64_MIN;

        bool hopeless(std::int64_t lateness_bound) const {
            return on && (lateness_bound > current_lateness ||
                          (lateness_bound == current_lateness && travel > current_travel));
        }
    };

    // None when the cut is on and the candidate is provably not better than current.
    std::optional<TimeReport> timed_report(const TimeScheduler& scheduler,
                                           const Solution& current,
                                           LocalMove move,
                                           std::size_t i,
                                           std::size_t j,
                                           Cut cut) const;
    // The three parts of a candidate's schedule. The state where the work at position i may
    // start (and the instant the schedule starts); the moved segment i..j; the rest of the
    // tour, which visits what current visits, returning where the tour ends. Each gives none
    // when the cut finds the candidate hopeless.
    std::optional<State> start_state(const TimeScheduler& scheduler,
                                     const Solution& current,
                                     LocalMove move,
                                     std::size_t i,
                                     std::size_t j,
                                     Cut cut,
                                     std::int64_t& start) const;
    bool moved_segment(State& state,
                       const TimeScheduler& scheduler,
                       const Route& route,
                       LocalMove move,
                       std::size_t i,
                       std::size_t j,
                       Cut cut,
                       std::int64_t rest_floor) const;
    // Lower bounds that can rule a candidate out before its moved segment is simulated. Waits
    // only delay, and a work's lateness is how far it ends past its last window, if at all: so
    // the segment, done from `state` (where it starts) without a wait, ends no later than it
    // does, and each of its runs of current's positions adds at least the sum of those margins
    // without waits, which pass_stretch gives in closed form. The result: where the segment
    // reaches j + 1 (or the first location) at the earliest, and that lower bound on its
    // lateness.
    State segment_floor(const TimeScheduler& scheduler,
                        const Route& r,
                        LocalMove move,
                        std::size_t i,
                        std::size_t j,
                        State state) const;
    // The lateness the rest of the tour from position m (current's positions m on, unchanged)
    // adds at least to a candidate that reaches m no earlier than `earliest`. If that is no
    // earlier than current got there, and a later start can only add lateness (monotone
    // schedules, or past every window of the rest), the rest adds at least what it added to
    // current; if earlier, and no action ends more than its start moves (one window that fits
    // each job, no operating hours), at least that less the lead at each position where
    // current is late.
    std::int64_t rest_floor(const Solution& current, std::size_t m, std::int64_t earliest) const;
    // The second bound for a candidate `lead` seconds ahead of current at position m.
    std::int64_t early_rest_floor(const Solution& current, std::size_t m, std::int64_t lead) const;
    std::optional<std::int64_t> rest_of_tour(State& state,
                                             const TimeScheduler& scheduler,
                                             const Solution& current,
                                             LocalMove move,
                                             std::size_t i,
                                             std::size_t j,
                                             Cut cut) const;
    bool timed_improves(const Penalizer& penalizer,
                        const Solution& current,
                        LocalMove move,
                        std::size_t i,
                        std::size_t j) const;

    std::size_t n_ = 0;
    bool exact_distance_ = false;  // no tour of the matrix can pass 2^64 - 1
    bool timed_ = false;
    std::vector<std::uint64_t> forward_;         // forward_[k]: legs 0->1 ... (k-1)->k of current
    std::vector<std::uint64_t> backward_;        // backward_[k]: the same legs driven backwards
    std::vector<std::int64_t> travel_forward_;   // positive travel seconds, as forward_
    std::vector<std::int64_t> travel_backward_;  // positive travel seconds, as backward_
    std::vector<State> before_work_;             // state when the work at position k may start
    std::vector<State> after_work_;              // state when the travel on from k may start
    // Latest last-window end over positions k..n-1: past it the rest of the route waits for no
    // window, and its lateness can only grow with a later start.
    std::vector<std::int64_t> suffix_last_end_;
    std::vector<std::int64_t> prefix_last_end_;  // the same over positions 0..k
    std::vector<std::int64_t> late_from_;        // positions k.. where current is late (n + 1)
    // For stretches past their windows, over current's positions before k (n + 1 entries each):
    // the work there, the number of positive jobs, and over positions with a positive job the
    // sums of their last window ends and of the forward and backward offsets (see pass_stretch).
    bool stretches_ = false;  // the sums cannot leave 64 bits
    // Whether every action ends at most as much later as it starts (monotone, no hours), and the
    // sums fit: then a lead at a position bounds the lead at every later one.
    bool lipschitz_ = false;
    std::vector<std::int64_t> work_before_;
    std::vector<std::int64_t> jobs_before_;
    std::vector<std::int64_t> last_end_sums_;
    std::vector<std::int64_t> forward_sums_;
    std::vector<std::int64_t> backward_sums_;
    WholeSecondSchedule schedule_;  // with time inputs
    // On distances alone, the search's own dense copies of the matrix's first n columns, as rows
    // ([a * n + b]: the leg a -> b) and transposed ([b * n + a]), in 16 or 32 bits when every
    // entry fits (else none): together at most the caller's matrix in memory. A scan over j reads
    // legs from and into fixed locations; swaps and rotations read legs into position i's
    // location, which the caller's matrix holds in a new row at every j.
    std::vector<std::uint16_t> from16_;
    std::vector<std::uint16_t> into16_;
    std::vector<std::uint32_t> from32_;
    std::vector<std::uint32_t> into32_;
    // With time inputs, the positive travel seconds in the same two forms, when all fit in 32
    // bits (else none): together half the memory of the caller's durations.
    std::vector<std::int32_t> travel_rows_;
    std::vector<std::int32_t> travel_columns_;
    // With the dense copy, current's legs that skip k = 1..3 positions: skips_[k - 1][p] is the
    // leg r[p] -> r[p + k + 1], which a rotation right by k at (i, j) adds for p = j - k.
    std::array<std::vector<std::uint64_t>, 3> skips_;
    // With the dense copy: the least leg out of and into each location (between two different
    // locations, as every leg of a route is), and each kind's floors at every position and
    // least floors of every block, valid for the first floors_made_[kind] blocks. Mutable: a
    // scan makes what it reads; nothing else does.
    std::vector<std::int64_t> least_out_;
    std::vector<std::int64_t> least_in_;
    mutable std::array<std::vector<std::int64_t>, floor_kinds> floors_;
    mutable std::array<std::vector<std::int64_t>, floor_kinds> block_floors_;
    mutable std::array<std::size_t, floor_kinds> floors_made_{};
};

}  // namespace ambling_heron
