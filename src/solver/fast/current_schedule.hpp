#pragma once

#include "output/solution.hpp"
#include "penalties/time/schedule_simulation.hpp"
#include "penalties/time/time_input.hpp"
#include "penalties/time/whole_seconds.hpp"
#include "solver/fast/band_counts.hpp"
#include "solver/fast/candidate.hpp"
#include "solver/fast/dense_legs.hpp"
#include "solver/fast/leg_sums.hpp"
#include "solver/fast/stretches.hpp"
#include "solver/fast/tour_length.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace ambling_heron {

struct ScheduleView;

// What a timed candidate needs of current's schedule, in whole seconds: the dense copy of the
// travel, the sums of current's travel and its legs by position, the state before and after
// every work, where windows end and where current is late, and the Stretches that settle a
// stretch past its windows at once.
class CurrentSchedule {
public:
    // Reads what needs the time inputs as well.
    friend struct ScheduleView;

    using State = WholeSecondState;

    // None unless every schedule of a route over the scheduler's first n locations is exact in
    // whole seconds (see WholeSecondSchedule::make).
    static std::optional<CurrentSchedule> make(const TimeScheduler& scheduler, std::size_t n);

    // For a new current route `r`, which changed only at positions from..to.
    void refresh(const TimeScheduler& scheduler, const Route& r, std::size_t from, std::size_t to);

    // The positive seconds of current's leg from position p to p + 1 (p + 1 < n): read in order
    // where a scan walks current's route, which the dense rows would give from a row each.
    std::int64_t leg_after(std::size_t p) const { return legs_[p][0]; }
    // The same for the leg from position p to p + k + 1 (p + k + 1 < n), which a rotation to the
    // right by k at (i, p + k) travels out of its segment, for k up to skipped_most.
    static constexpr std::size_t skipped_most = largest_rotation;
    std::int64_t leg_skipping(std::size_t k, std::size_t p) const { return legs_[p][k]; }
    // The nights of a stretch that a count gives, and the state on the open clock's count (see
    // Stretches).
    using NightCount = Stretches::NightCount;
    using OpenState = Stretches::OpenState;
    std::int64_t nights_counted(const NightCount& count) const {
        return stretch_sums_.nights_counted(count);
    }
    BandCounts::Bounds nights_bounded(const NightCount& count) const {
        return stretch_sums_.nights_bounded(count);
    }
    // The works at current's positions first..last and the travels between them from a state
    // past every window of them (see Stretches::pass). Only where stretches().
    void pass_stretch(State& state,
                      std::size_t first,
                      std::size_t last,
                      bool backward,
                      NightCount* later = nullptr) const {
        stretch_sums_.pass(state, schedule_.clock(), first, last, backward, later);
    }
    void pass_stretch(OpenState& state,
                      std::size_t first,
                      std::size_t last,
                      bool backward,
                      NightCount* later) const {
        stretch_sums_.pass(state, schedule_.clock(), first, last, backward, later);
    }
    // The same forwards over a stretch of a few works, one at a time: each work as
    // Stretches::pass_one passes it and each leg between them as a travel, their nights all
    // counted and none left to `later`, which gets an empty range. The same figures as
    // pass_stretch with its count's nights, at less cost for so few works.
    template <class S>
    void pass_stretch_each(S& state, std::size_t first, std::size_t last, NightCount* later) const {
        if (later != nullptr) {
            *later = NightCount{first, first, 0, false};
        }
        for (std::size_t p = first;; ++p) {
            stretch_sums_.pass_one(state, schedule_.clock(), p, false, nullptr);
            if (p == last) {
                return;
            }
            advance(state, leg_after(p));
        }
    }

    // The lateness the rest of the tour from position m (current's positions m on, unchanged)
    // adds at least to a candidate that reaches m no earlier than `earliest`, with `lateness`
    // current's. If that is no earlier than current got there, and a later start can only add
    // lateness (monotone schedules, or past every window of the rest), the rest adds at least what
    // it added to current; if earlier, and no action ends more than its start moves (one window
    // that fits each job, no operating hours), at least that less the lead at each position where
    // current is late. Inline: every floor asks it, and a call costs more than its body.
    std::int64_t rest_floor(std::size_t m, std::int64_t earliest, std::int64_t lateness) const {
        if (m >= n_) {
            return 0;
        }
        const std::int64_t end = before_work_[m].end;
        return earliest >= end ? rest_floor_no_earlier(m, lateness)
                               : early_rest_floor(m, end - earliest, lateness);
    }
    // Under hours, where a candidate reaches a position on the open clock: its count there,
    // reached by actions from the instant `from`, whose count is `from_count` (its instant is
    // OpenClock::instant_reached of them). The clock's counts order instants: a count above
    // (below) current's at m is an instant after (before) current's there, so the floors below
    // turn it into its instant only where it ties current's.
    struct Reached {
        std::int64_t count;
        std::int64_t from;
        std::int64_t from_count;
    };
    // rest_floor for a candidate that reaches m there, under hours only (where no lead earlier
    // than current bounds the rest).
    std::int64_t rest_floor(std::size_t m, const Reached& reached, std::int64_t lateness) const {
        if (m >= n_ || reached.count < before_count_[m]) {
            return 0;
        }
        if (reached.count == before_count_[m]) {
            return rest_floor(
                m,
                schedule_.clock().instant_reached(reached.from, reached.from_count, reached.count),
                lateness);
        }
        return rest_floor_no_earlier(m, lateness);
    }
    // What the rest of the tour from m adds on top of current's to a candidate that reaches m
    // there, under hours with stretches, where current reached m past every window of the rest
    // and the candidate no earlier: every work of the rest ends at current's count plus the lead
    // of the candidate's count over current's, so at an instant no less than that many seconds
    // later; a work of no time may end at the close rather than the next opening, and is left
    // out. Zero elsewhere. Asked only of a candidate that rest_floor left in doubt.
    std::int64_t later_rest(std::size_t m, const Reached& reached) const {
        if (m >= n_ || !stretches_ || !schedule_.clock().hours ||
            reached.count <= before_count_[m] || before_work_[m].end <= suffix_last_end_[m]) {
            return 0;
        }
        return (reached.count - before_count_[m]) * stretch_sums_.positive_jobs(m, n_);
    }
    // The same for a candidate that reaches m at the instant `earliest`. Not inline: the floors
    // on instants, which every timed scan inlines, ask it only under hours.
    std::int64_t later_rest(std::size_t m, std::int64_t earliest) const;

    // A travel of `seconds` (not negative) on either kind of state.
    void advance(State& state, std::int64_t seconds) const { schedule_.travel(state, seconds); }
    static void advance(OpenState& state, std::int64_t seconds) { state.count += seconds; }

    const WholeSecondSchedule& schedule() const { return schedule_; }
    // Whether the caller's durations are read for every leg (no dense copy).
    bool reads_durations() const { return travel_copy_.empty(); }
    // The dense copy of the positive travel seconds, or none.
    const DenseCopy<std::int32_t>& travel_copy() const { return travel_copy_; }
    // The legs a move adds, from the dense copy and current's legs by position, with the sums of
    // current's travel: what the travel's TourLength reads. Only with the dense copy.
    SummedLegs travel_legs() const { return {{travel_copy_, {legs_}}, &stretch_sums_.travel()}; }
    const State& before_work(std::size_t k) const { return before_work_[k]; }
    const State& after_work(std::size_t k) const { return after_work_[k]; }
    std::int64_t suffix_last_end(std::size_t k) const { return suffix_last_end_[k]; }
    std::int64_t prefix_last_end(std::size_t k) const { return prefix_last_end_[k]; }
    std::int64_t late_from(std::size_t k) const { return late_from_[k]; }
    bool stretches() const { return stretches_; }
    bool lipschitz() const { return lipschitz_; }

private:
    // The first bound of rest_floor, for a candidate no earlier than current at m < n.
    std::int64_t rest_floor_no_earlier(std::size_t m, std::int64_t lateness) const {
        const State& reference = before_work_[m];
        return schedule_.monotone() || reference.end > suffix_last_end_[m]
                   ? lateness - reference.lateness
                   : 0;
    }
    // The second bound of rest_floor, for a candidate `lead` seconds ahead of current at m.
    std::int64_t early_rest_floor(std::size_t m, std::int64_t lead, std::int64_t lateness) const;
    // The parts of refresh, in order: current's legs by position, the states (which give the
    // position where the new schedule met the old one, or n), the latest window ends and the
    // late positions; then the stretches.
    void refresh_legs(const ScheduleView& view, const Route& r, std::size_t from, std::size_t to);
    std::size_t
    refresh_states(const ScheduleView& view, const Route& r, std::size_t from, std::size_t to);
    void refresh_window_ends(const Route& r, std::size_t from, std::size_t to, std::size_t met);
    std::size_t n_ = 0;
    // [p][k]: current's legs p -> p + k + 1, where p + k + 1 < n
    std::vector<std::array<std::int64_t, skipped_most + 1>> legs_;
    std::vector<State> before_work_;          // state when the work at position k may start
    std::vector<State> after_work_;           // state when the travel on from k may start
    std::vector<std::int64_t> before_count_;  // under hours, the open clock's count of the same
    // Latest last-window end over positions k..n-1: past it the rest of the route waits for no
    // window, and its lateness can only grow with a later start.
    std::vector<std::int64_t> suffix_last_end_;
    std::vector<std::int64_t> prefix_last_end_;  // the same over positions 0..k
    std::vector<std::int64_t> late_from_;        // positions k.. where current is late (n + 1)
    bool stretches_ = false;                     // the sums of Stretches cannot leave 64 bits
    // Whether every action ends at most as much later as it starts (monotone, no hours), and the
    // sums fit: then a lead at a position bounds the lead at every later one.
    bool lipschitz_ = false;
    Stretches stretch_sums_;
    WholeSecondSchedule schedule_;
    // The positive travel seconds, when all fit in 32 bits (else none): together half the
    // memory of the caller's durations.
    DenseCopy<std::int32_t> travel_copy_;
};

// Current's schedule with the time inputs it was made from: the one view that the parts of a
// timed judgement hold or receive, which reads a candidate's travels and works from the cache
// where it has them and from the inputs otherwise.
struct ScheduleView {
    using State = CurrentSchedule::State;

    const CurrentSchedule& cache;
    const TimeScheduler& scheduler;

    // The positive seconds of the travel from a to b (zero when it takes no time), from the
    // dense copy when there is one.
    std::int64_t travel_seconds(std::size_t a, std::size_t b) const {
        return cache.travel_copy_.empty() ? positive_seconds(scheduler.duration_matrix[a][b])
                                          : cache.travel_copy_.rows[a * cache.n_ + b];
    }
    // The same, read from the transposed copy when there is one: where a scan over j holds b
    // fixed, the legs into it lie in one row of it.
    std::int64_t travel_seconds_into(std::size_t a, std::size_t b) const {
        return cache.travel_copy_.empty() ? positive_seconds(scheduler.duration_matrix[a][b])
                                          : cache.travel_copy_.columns[b * cache.n_ + a];
    }
    // The travel on from loc to next.
    void travel_on(State& state, std::size_t loc, std::size_t next) const {
        cache.schedule_.travel(state, travel_seconds(loc, next));
    }
    // The work at loc.
    void work(State& state, std::size_t loc) const { cache.schedule_.work(state, scheduler, loc); }

    // The state where a candidate's work at position i may start, which visits `location` there
    // and current's route before it, and the instant its schedule starts: at a new first
    // location (i = 0), its route start. Inline: every candidate asks it.
    State start_at(const Solution& current,
                   std::size_t i,
                   std::size_t location,
                   std::int64_t& start) const {
        if (i == 0) {
            start = route_start(scheduler, location).seconds;
            return State{start, 0};
        }
        start = current.time_report->start_time.seconds;
        State state = cache.after_work_[i - 1];
        travel_on(state, current.route[i - 1], location);
        return state;
    }

    // Under hours, where a candidate's travel into position i leaves from, and its count on the
    // open clock: at i > 0 current's state after the work at i - 1, the same for every
    // candidate of a scan over j, which asks it once; at i = 0 the route start for the
    // candidate's first location.
    struct Origin {
        State state;
        std::int64_t count;
    };
    Origin counted_origin(std::size_t i) const {
        const State& origin = cache.after_work_[i - 1];
        return Origin{origin, cache.schedule_.clock().open_seconds(origin.end)};
    }
    Origin counted_start(std::size_t location) const {
        const State start{route_start(scheduler, location).seconds, 0};
        return Origin{start, cache.schedule_.clock().open_seconds(start.end)};
    }

    // The candidate's traveling time: the sum of its positive legs, whatever the schedule.
    std::int64_t candidate_travel(const Route& r, const Candidate& candidate) const;
};

}  // namespace ambling_heron
