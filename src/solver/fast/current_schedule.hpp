#pragma once

#include "output/solution.hpp"
#include "penalties/time/schedule_simulation.hpp"
#include "penalties/time/time_input.hpp"
#include "penalties/time/whole_seconds.hpp"
#include "solver/fast/band_counts.hpp"
#include "solver/fast/candidate.hpp"
#include "solver/fast/leg_sums.hpp"
#include "solver/fast/sorted_blocks.hpp"
#include "solver/fast/tour_length.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace ambling_heron {

// What a timed candidate needs of current's schedule, in whole seconds: the sums of current's
// travel, the state before and after every work, where windows end, and the sums and sorted
// remainders that settle a stretch past its windows at once, however many nights it spans
// (pass_stretch).
class CurrentSchedule {
public:
    using State = WholeSecondState;

    // None unless every schedule of a route over the scheduler's first n locations is exact in
    // whole seconds (see WholeSecondSchedule::make).
    static std::optional<CurrentSchedule> make(const TimeScheduler& scheduler, std::size_t n);

    // For a new current route `r`, which changed only at positions from..to.
    void refresh(const TimeScheduler& scheduler, const Route& r, std::size_t from, std::size_t to);

    // The positive seconds of the travel from a to b (zero when it takes no time), from the
    // dense copy when there is one.
    std::int64_t
    travel_seconds(const TimeScheduler& scheduler, std::size_t a, std::size_t b) const {
        return travel_rows_.empty() ? positive_seconds(scheduler.duration_matrix[a][b])
                                    : travel_rows_[a * n_ + b];
    }
    // The same, read from the transposed copy when there is one: where a scan over j holds b
    // fixed, the legs into it lie in one row of it.
    std::int64_t
    travel_seconds_into(const TimeScheduler& scheduler, std::size_t a, std::size_t b) const {
        return travel_columns_.empty() ? positive_seconds(scheduler.duration_matrix[a][b])
                                       : travel_columns_[b * n_ + a];
    }
    // The positive seconds of current's leg from position p to p + 1 (p + 1 < n): read in order
    // where a scan walks current's route, which the dense rows would give from a row each.
    std::int64_t leg_after(std::size_t p) const { return legs_[p][0]; }
    // The same for the leg from position p to p + k + 1 (p + k + 1 < n), which a rotation to the
    // right by k at (i, p + k) travels out of its segment, for k up to skipped_most.
    static constexpr std::size_t skipped_most = largest_rotation;
    std::int64_t leg_skipping(std::size_t k, std::size_t p) const { return legs_[p][k]; }
    // The travel on from loc to next.
    void travel_on(State& state,
                   const TimeScheduler& scheduler,
                   std::size_t loc,
                   std::size_t next) const {
        schedule_.travel(state, travel_seconds(scheduler, loc, next));
    }
    // Of the nights a stretch spans, those that a count of current's positions gives (see
    // pass_stretch): positions first..end-1 whose remainder is at least the threshold. Each
    // adds a night's closed seconds to the stretch's lateness.
    struct NightCount {
        std::size_t first;
        std::size_t end;
        std::int64_t threshold;
        bool backward;
    };
    std::int64_t nights_counted(const NightCount& count) const {
        if (count.end <= count.first) {
            return 0;
        }
        const SortedBlocks& remainders =
            count.backward ? backward_remainders_ : forward_remainders_;
        return static_cast<std::int64_t>(
            remainders.count_at_least(count.first, count.end, count.threshold));
    }
    // Bounds on that count in O(1), which settle most floors without it.
    BandCounts::Bounds nights_bounded(const NightCount& count) const {
        if (count.end <= count.first) {
            return BandCounts::Bounds{0, 0};
        }
        const BandCounts& bands = count.backward ? backward_bands_ : forward_bands_;
        const SortedBlocks& remainders =
            count.backward ? backward_remainders_ : forward_remainders_;
        return bands.count_at_least(count.first, count.end, count.threshold, remainders.values());
    }
    // The works at current's positions first..last and the travels between them, visited
    // forwards or backwards from a state past every window of them, in a few operations (see
    // the definition). Only where stretches(). With `later`, the lateness leaves out the nights
    // of the count it sets there (none: an empty range).
    void pass_stretch(State& state,
                      std::size_t first,
                      std::size_t last,
                      bool backward,
                      NightCount* later = nullptr) const {
        if (first == last) {
            // One work: its end on the clock, nights and all, is cheaper than the sums'.
            if (later != nullptr) {
                *later = NightCount{first, first, 0, backward};
            }
            const std::int64_t job = work_before_[first + 1] - work_before_[first];
            if (job > 0) {
                state.end = schedule_.clock().end_seconds(state.end, job);
                state.lateness += state.end - (last_end_sums_[first + 1] - last_end_sums_[first]);
            }
            return;
        }
        if (schedule_.clock().hours) {
            pass_stretch_under_hours(state, first, last, backward, later);
            return;
        }
        // The open clock without hours counts plain seconds and passes no night: the same
        // arithmetic with its count the instant itself. Inline, as every floor asks it.
        if (later != nullptr) {
            *later = NightCount{first, first, 0, backward};
        }
        const StretchSums sums = stretch_sums(first, last, backward);
        state.lateness += sums.positive * state.end + sums.offsets -
                          (last_end_sums_[last + 1] - last_end_sums_[first]);
        if (sums.most > 0) {
            state.end += sums.most;
        }
    }

    // A state under hours as the open clock's count (see OpenClock::open_seconds) in place of
    // its instant: a travel, or a work past its windows, adds its length to the count, and only
    // what compares an instant turns the count into one (at_open_second). From the instant of a
    // state, every action that takes time ends at the instant of its count, so a floor that
    // passes its runs and travels on counts ends where one on instants does.
    struct OpenState {
        std::int64_t count = 0;
        std::int64_t lateness = 0;
    };
    // pass_stretch under hours, on the count.
    void pass_stretch(OpenState& state,
                      std::size_t first,
                      std::size_t last,
                      bool backward,
                      NightCount* later) const {
        if (first == last) {
            if (later != nullptr) {
                *later = NightCount{first, first, 0, backward};
            }
            const std::int64_t job = work_before_[first + 1] - work_before_[first];
            if (job > 0) {
                state.count += job;
                state.lateness += schedule_.clock().at_open_second(state.count) -
                                  (last_end_sums_[first + 1] - last_end_sums_[first]);
            }
            return;
        }
        pass_stretch_on_counts(state, first, last, backward, later);
    }

    // The state where a candidate's work at position i may start, which visits `location` there
    // and current's route before it, and the instant its schedule starts: at a new first
    // location (i = 0), its route start. Inline: every candidate asks it.
    State start_at(const TimeScheduler& scheduler,
                   const Solution& current,
                   std::size_t i,
                   std::size_t location,
                   std::int64_t& start) const {
        if (i == 0) {
            start = route_start(scheduler, location).seconds;
            return State{start, 0};
        }
        start = current.time_report->start_time.seconds;
        State state = after_work_[i - 1];
        travel_on(state, scheduler, current.route[i - 1], location);
        return state;
    }

    // The candidate's traveling time: the sum of its positive legs, whatever the schedule.
    std::int64_t candidate_travel(const TimeScheduler& scheduler,
                                  const Route& r,
                                  const Candidate& candidate) const;

    const WholeSecondSchedule& schedule() const { return schedule_; }
    // Whether the caller's durations are read for every leg (no dense copy).
    bool reads_durations() const { return travel_rows_.empty(); }
    // The dense copies of the positive travel seconds, or none.
    const std::vector<std::int32_t>& travel_rows() const { return travel_rows_; }
    TourLength::DenseView travel_view() const {
        return {travel_rows_.data(), travel_columns_.data()};
    }
    const State& before_work(std::size_t k) const { return before_work_[k]; }
    const State& after_work(std::size_t k) const { return after_work_[k]; }
    std::int64_t suffix_last_end(std::size_t k) const { return suffix_last_end_[k]; }
    std::int64_t prefix_last_end(std::size_t k) const { return prefix_last_end_[k]; }
    std::int64_t late_from(std::size_t k) const { return late_from_[k]; }
    bool stretches() const { return stretches_; }
    bool lipschitz() const { return lipschitz_; }

private:
    // Of a stretch (see pass_stretch): its positive jobs, the origin of its offsets (F(first) -
    // job(first) forwards, K backwards), their sum over the positive jobs and the last one, the
    // whole stretch.
    struct StretchSums {
        std::int64_t positive;
        std::int64_t origin;
        std::int64_t offsets;
        std::int64_t most;
    };
    // A stretch's origin, forwards from its first position and backwards from its last; the
    // refresh splits each position's by the open length.
    std::int64_t forward_origin(std::size_t first) const {
        return work_before_[first] + travel_.forward[first];
    }
    std::int64_t backward_origin(std::size_t last) const {
        return work_before_[last + 1] + travel_.backward[last];
    }
    StretchSums stretch_sums(std::size_t first, std::size_t last, bool backward) const {
        const std::int64_t positive = jobs_before_[last + 1] - jobs_before_[first];
        if (backward) {
            const std::int64_t origin = backward_origin(last);
            return StretchSums{positive,
                               origin,
                               positive * origin -
                                   (backward_sums_[last + 1] - backward_sums_[first]),
                               origin - (work_before_[first] + travel_.backward[first])};
        }
        const std::int64_t origin = forward_origin(first);
        return StretchSums{positive,
                           origin,
                           (forward_sums_[last + 1] - forward_sums_[first]) - positive * origin,
                           work_before_[last + 1] + travel_.forward[last] - origin};
    }
    // The parts of refresh, in order: current's legs by position, the states (which give the
    // position where the new schedule met the old one, or n), the latest window ends and the
    // late positions, the stretches' sums and, under hours, their nights.
    void
    refresh_legs(const TimeScheduler& scheduler, const Route& r, std::size_t from, std::size_t to);
    std::size_t refresh_states(const TimeScheduler& scheduler,
                               const Route& r,
                               std::size_t from,
                               std::size_t to);
    void refresh_window_ends(const Route& r, std::size_t from, std::size_t to, std::size_t met);
    void refresh_stretch_sums(const Route& r,
                              std::size_t from,
                              const LegSums<std::int64_t>::Shift& shift);
    void refresh_nights(const Route& r, std::size_t from);
    void pass_stretch_under_hours(
        State& state, std::size_t first, std::size_t last, bool backward, NightCount* later) const;
    void pass_stretch_on_counts(OpenState& state,
                                std::size_t first,
                                std::size_t last,
                                bool backward,
                                NightCount* later) const;

    std::size_t n_ = 0;
    LegSums<std::int64_t> travel_;  // positive travel seconds
    // [p][k]: current's legs p -> p + k + 1, where p + k + 1 < n
    std::vector<std::array<std::int64_t, skipped_most + 1>> legs_;
    std::vector<State> before_work_;  // state when the work at position k may start
    std::vector<State> after_work_;   // state when the travel on from k may start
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
    // Under hours of open length L, the nights of a stretch (see pass_stretch) from the forward
    // offsets F(x) and the negated backward ones -G(x) at positions with a positive job: their
    // quotients by L summed over the positions before k (n + 1 entries each), and their
    // remainders, -1 at the other positions.
    std::vector<std::int64_t> forward_quotients_;
    std::vector<std::int64_t> backward_quotients_;
    // The origins of a stretch's offsets at each position (see stretch_sums: forwards where it
    // starts, backwards where it ends) by L, so that a stretch finds its count's nights without
    // dividing.
    struct Split {
        std::int64_t quotient;
        std::int64_t remainder;  // in [0, L)
    };
    std::vector<Split> forward_origins_;
    std::vector<Split> backward_origins_;
    SortedBlocks forward_remainders_;
    SortedBlocks backward_remainders_;
    BandCounts forward_bands_;  // over the remainders above
    BandCounts backward_bands_;
    WholeSecondSchedule schedule_;
    // The positive travel seconds as rows ([a * n + b]: the leg a -> b) and transposed
    // ([b * n + a]), when all fit in 32 bits (else none): together half the memory of the
    // caller's durations.
    std::vector<std::int32_t> travel_rows_;
    std::vector<std::int32_t> travel_columns_;
};

}  // namespace ambling_heron
