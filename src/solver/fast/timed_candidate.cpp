#include "solver/fast/timed_candidate.hpp"

#include "time/duration.hpp"
#include "time/instant.hpp"

#include <algorithm>

namespace ambling_heron {
// The longest run (the first of equal ones), where a shortcut spares the most.
TimedCandidate::Stretch TimedCandidate::stretch_of(const Candidate& candidate) {
    Stretch stretch{};
    std::size_t at = candidate.i;
    std::size_t longest = 0;
    for (const SegmentRun& run : candidate.runs()) {
        if (run.size() > longest) {
            longest = run.size();
            stretch = Stretch{at, run.first, run.last, run.backward, at + run.size() - 1};
        }
        at += run.size();
    }
    return stretch;
}

// Candidate position m lies in the stretch before its last position. Inline in moved_segment,
// its one caller.
[[gnu::always_inline]] inline bool
TimedCandidate::passes_stretch(State& state, const Stretch& stretch, std::size_t m) const {
    const std::size_t offset = m - stretch.at;
    const std::size_t at = stretch.backward ? stretch.last - offset : stretch.first + offset;
    const std::size_t from = stretch.backward ? stretch.first : at;
    const std::size_t to = stretch.backward ? at : stretch.last;
    if (!stretch.backward && state.end == cache_.before_work(at).end) {
        // At current's instant there, the rest of the stretch goes as it went in current.
        state.lateness +=
            cache_.after_work(stretch.last).lateness - cache_.before_work(at).lateness;
        state.end = cache_.after_work(stretch.last).end;
    } else if (cache_.stretches() && m + 3 <= stretch.end &&
               state.end > std::min(cache_.prefix_last_end(to), cache_.suffix_last_end(from))) {
        // Past every window of what is left of the stretch, the rest goes on the open clock
        // (shorter ones are as quick to simulate).
        cache_.pass_stretch(state, from, to, stretch.backward);
    } else {
        return false;
    }
    cache_.travel_on(state,
                     scheduler_,
                     r_[stretch.backward ? from : to],
                     location(stretch.end + 1 < n_ ? stretch.end + 1 : 0));
    return true;
}

// A floor summed over a run lets the margins of its early positions offset the lateness of its
// late ones; once the simulation has passed some positions, the floor of what is left from where
// it stands (later than without waits) is often higher. It is asked at doubling steps, which
// bounds its cost by the simulation's own.
bool TimedCandidate::moved_segment(State& state, Cut& cut, std::int64_t rest) const {
    const Stretch stretch = stretch_of(candidate_);
    std::size_t refloor = cut.on && cache_.stretches() ? candidate_.i + first_refloor : SIZE_MAX;
    for (std::size_t m = candidate_.i; m <= candidate_.j; ++m) {
        if (hopeless(cut, state.lateness + rest)) {
            return false;
        }
        if (m >= refloor && m + first_refloor <= candidate_.j) {
            if (hopeless(cut, lateness_bound(state, segment_floor(state, m), cut, rest))) {
                return false;
            }
            refloor = m + (m - candidate_.i);
        }
        if (m >= stretch.at && m < stretch.end && passes_stretch(state, stretch, m)) {
            m = stretch.end;
            continue;
        }
        const std::size_t loc = location(m);
        cache_.schedule().work(state, scheduler_, loc);
        cache_.travel_on(state, scheduler_, loc, location(m + 1 < n_ ? m + 1 : 0));
    }
    return true;
}

std::optional<std::int64_t> TimedCandidate::rest_of_tour(State& state, Cut& cut) const {
    const TimeReport& current_report = *current_.time_report;
    for (std::size_t m = candidate_.j + 1; m < n_; ++m) {
        const State& reference = cache_.before_work(m);
        if (candidate_.i > 0 && state.end == reference.end) {
            // Same instant, same rest of the tour: the rest of current's schedule applies.
            state.lateness += current_report.lateness.seconds - reference.lateness;
            return current_report.end_time.seconds;
        }
        // What the candidate has, and what the rest adds at least from where it stands.
        if (cut.on && hopeless(cut, state.lateness + rest_floor(m, state.end))) {
            return std::nullopt;
        }
        if (cache_.stretches() && m + 3 <= n_ && state.end > cache_.suffix_last_end(m)) {
            // Past every window of the rest, it goes on the open clock (shorter rests are as
            // quick to simulate).
            cache_.pass_stretch(state, m, n_ - 1, false);
            cache_.travel_on(state, scheduler_, r_[n_ - 1], location(0));
            return state.end;
        }
        cache_.schedule().work(state, scheduler_, r_[m]);
        if (m + 1 < n_) {
            cache_.schedule().travel(state, cache_.leg_after(m));
        } else {
            cache_.travel_on(state, scheduler_, r_[m], location(0));
        }
    }
    return state.end;
}

std::optional<TimeReport> TimedCandidate::report(Cut& cut) const {
    std::int64_t start = 0;
    State state = start_state(start);
    if (hopeless(cut, state.lateness)) {
        return std::nullopt;
    }
    std::int64_t floor = 0;
    if (cut.on && cache_.stretches()) {
        if (hopeless(cut, lateness_bound(state, first_floor(state), cut, floor))) {
            return std::nullopt;
        }
    }
    return segment_report(start, state, floor, cut);
}

std::optional<TimeReport> TimedCandidate::report_past_floor(Cut& cut,
                                                            const FloorCheck& check) const {
    if (!check.written) {
        return report(cut);
    }
    // What report asks of the start and of the floor's bound, with the travel for ties.
    if (hopeless(cut, check.state.lateness) || hopeless(cut, check.bound)) {
        return std::nullopt;
    }
    return segment_report(check.start, check.state, check.rest, cut);
}

std::optional<TimeReport> TimedCandidate::rotated_left_past_floor(Cut& cut,
                                                                  const FloorCheck& check) const {
    const std::size_t i = candidate_.i;
    const std::size_t j = candidate_.j;
    const std::size_t k = candidate_.move.amount;
    // What the check left to the cut: the travel, where lateness ties.
    if (hopeless(cut, check.state.lateness) || hopeless(cut, check.bound)) {
        return std::nullopt;
    }
    const std::size_t after = j + 1 < n_ ? r_[j + 1] : location(0);
    State state = check.state;
    for (std::size_t m = i; m < i + k; ++m) {
        if (hopeless(cut, state.lateness + check.rest)) {
            return std::nullopt;
        }
        cache_.schedule().work(state, scheduler_, r_[m]);
        cache_.travel_on(state, scheduler_, r_[m], m + 1 < i + k ? r_[m + 1] : after);
    }
    return rest_report(check.start, state, cut);
}

TimeReport
TimedCandidate::finished(std::int64_t start, std::int64_t end, const State& state, Cut& cut) const {
    know_travel(cut);
    // Working time is the sum of the positive jobs, the same for every route.
    TimeReport report;
    report.start_time = Instant{start, 0};
    report.end_time = Instant{end, 0};
    report.duration = Duration::of_seconds(end - start);
    report.lateness = Duration::of_seconds(state.lateness);
    report.working_time = current_.time_report->working_time;
    report.traveling_time = Duration::of_seconds(cut.travel);
    report.waiting_time = report.duration - report.working_time - report.traveling_time;
    return report;
}

std::optional<TimeReport> TimedCandidate::report(const CurrentSchedule& cache,
                                                 const TimeScheduler& scheduler,
                                                 const Solution& current,
                                                 const Candidate& candidate,
                                                 Cut& cut) {
    return TimedCandidate(cache, scheduler, current, candidate).report(cut);
}

std::optional<TimeReport> TimedCandidate::report_past_floor(const CurrentSchedule& cache,
                                                            const TimeScheduler& scheduler,
                                                            const Solution& current,
                                                            const Candidate& candidate,
                                                            Cut& cut,
                                                            const FloorCheck& check) {
    return TimedCandidate(cache, scheduler, current, candidate).report_past_floor(cut, check);
}

std::optional<TimeReport> TimedCandidate::rotated_left_past_floor(const CurrentSchedule& cache,
                                                                  const TimeScheduler& scheduler,
                                                                  const Solution& current,
                                                                  const Candidate& candidate,
                                                                  Cut& cut,
                                                                  const FloorCheck& check) {
    return TimedCandidate(cache, scheduler, current, candidate).rotated_left_past_floor(cut, check);
}

}  // namespace ambling_heron
