#pragma once

#include "penalties/time/operation_times.hpp"
#include "penalties/time/schedule_simulation.hpp"
#include "penalties/time/time_input.hpp"
#include "penalties/time/time_windows.hpp"
#include "time/duration.hpp"
#include "time/instant.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace ambling_heron {

// Plain seconds since 1970 as the action loop's arithmetic. Exact where every figure is whole
// seconds and no schedule can leave the ranges, which WholeSecondSchedule::make establishes: the
// loop then computes in integers what it computes with checked instants and durations.
struct WholeSeconds {
    using Point = std::int64_t;
    using Span = std::int64_t;

    static bool positive(Span d) { return d > 0; }
    static Instant instant(Point t) { return Instant{t, 0}; }
    static Point point(Instant t) { return t.seconds; }
    static Span span(Duration d) { return d.seconds; }
    static Span seconds(std::int64_t s) { return s; }
    static bool whole(Point) { return true; }
    static std::int64_t whole_seconds(std::int64_t value) { return value; }
};

// What the whole-second loop keeps of a work: its lateness. Past the last window it finishes on
// the open clock, and it passes whole days of a long work at once.
struct LatenessKeeper {
    const OpenClock& clock;
    std::int64_t last_end;
    std::int64_t& lateness;
    static constexpr bool passes_days = true;

    static bool unwindowed(std::int64_t) { return true; }
    std::int64_t finish_unwindowed(const BasicAction<WholeSeconds>& rest, std::int64_t) {
        const std::int64_t end = clock.end_seconds(rest.start, rest.duration);
        lateness += end - last_end;  // past the last window, so late
        return end;
    }
    static void passed(bool, std::int64_t, std::int64_t) {}
    static void wait(std::int64_t, std::int64_t) {}
    static void piece(const BasicAction<WholeSeconds>&, std::int64_t, std::int64_t, std::int64_t) {}
    void late(std::int64_t seconds) { lateness += seconds; }
};

// A schedule so far, in whole seconds: the instant it has got to and its lateness. Working time
// is the same for every route and traveling time the sum of its legs; waiting time is what is
// left of the duration, so nothing else needs simulating.
struct WholeSecondState {
    std::int64_t end = 0;
    std::int64_t lateness = 0;
};

// The time inputs of one problem as whole seconds, for routes over locations 0..n-1: the steps
// of a schedule in plain integers, giving what the checked simulation gives.
class WholeSecondSchedule {
public:
    // None unless every figure is whole seconds, every location has windows and every read is
    // in bounds, and no permutation's schedule can leave the instant or duration range.
    static std::optional<WholeSecondSchedule> make(const TimeScheduler& scheduler, std::size_t n);

    // The work at loc, from `state`: the action loop on whole seconds, keeping only the instant
    // and the lateness. Past its last window a work waits for nothing: the open clock's closed
    // form.
    // Inline: it runs for every position a candidate's schedule is simulated over.
    void work(WholeSecondState& state, const TimeScheduler& scheduler, std::size_t loc) const;
    // A travel of `seconds` (positive or not) from `state`.
    void travel(WholeSecondState& state, std::int64_t seconds) const {
        if (seconds > 0) {
            state.end = hours_.clock.end_seconds(state.end, seconds);
        }
    }

    const OpenClock& clock() const { return hours_.clock; }
    std::int64_t job(std::size_t loc) const { return job_[loc]; }  // zero when not positive
    std::int64_t last_end(std::size_t loc) const { return last_end_[loc]; }
    // Whether sums over a route of n instants or spans of its schedules fit in 64 bits.
    bool route_sums_fit() const { return route_sums_fit_; }
    // The longest travel between locations 0..n - 1 in seconds, where zero or less counts as
    // none (positive_seconds), read once by make.
    std::int64_t longest_travel() const { return longest_travel_; }
    // Whether every action ends no earlier when it may start later: every location's work fits
    // its one window (or takes no time). A work of length J > 0 in a window [s, e] with
    // J <= e - s, from a start t, first waits for max(t, s), where the end if done now,
    // max(t, s) + J, fits the window; afterwards the window is found without a wait, or not at
    // all, and either way the loop goes on as the open clock does. So the work ends where the
    // open clock ends J seconds from max(t, s), and a travel where it ends its length from t:
    // both nondecreasing in t. (A work that does not fit waits twice as long as its window is
    // away, so a later start can end it earlier.)
    bool monotone() const { return monotone_; }
    // No work at loc starts before this: where its one window fits its positive job, without
    // hours, that window's start (else INT64_MIN).
    std::int64_t earliest_start(std::size_t loc) const { return fitting_start_[loc]; }

private:
    Hours hours_;
    std::vector<std::int64_t> job_;
    std::vector<std::int64_t> last_end_;  // end of each location's last window
    // Without hours, the start of a location's window where it has one that fits its positive
    // job (as monotone() has it for every location), else no_fitting_window: a job of zero
    // waits for nothing.
    static constexpr std::int64_t no_fitting_window = INT64_MIN;
    std::vector<std::int64_t> fitting_start_;
    bool route_sums_fit_ = false;
    bool monotone_ = false;
    std::int64_t longest_travel_ = 0;
};

inline void WholeSecondSchedule::work(WholeSecondState& state,
                                      const TimeScheduler& scheduler,
                                      std::size_t loc) const {
    const std::int64_t last_end = last_end_[loc];
    const std::int64_t job = job_[loc];
    if (job == 0) {
        return;
    }
    // The keeper adds to a copy of the lateness: had it the state's own, the state would live in
    // memory wherever this is inlined, and copies of it read back as one what was stored in parts.
    std::int64_t lateness = state.lateness;
    LatenessKeeper keep{hours_.clock, last_end, lateness};
    const auto action =
        BasicAction<WholeSeconds>::work(job, scheduler.time_windows[loc], loc, state.end);
    if (state.end > last_end) {
        // Past every window at once, without asking them.
        state.end = keep.finish_unwindowed(action, 0);
        state.lateness = lateness;
        return;
    }
    if (const std::int64_t opens = fitting_start_[loc]; opens != no_fitting_window) {
        // The loop's result for one window that fits the job, without hours (see monotone()):
        // from no later than the window's end, it waits for the window's start if early, works
        // the job through, and is late by what the end lies past the window's end.
        state.end = std::max(state.end, opens) + job;
        if (state.end > last_end) {
            state.lateness += state.end - last_end;
        }
        return;
    }
    state.end = simulate_action<WholeSeconds>(action, hours_, keep);
    state.lateness = lateness;
}

// Seconds of a duration that counts when positive: jobs and legs of zero or less take no time.
inline std::int64_t positive_seconds(Duration d) {
    return d.seconds > 0 ? d.seconds : 0;
}

}  // namespace ambling_heron
