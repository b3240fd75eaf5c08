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
    if (!stretch.backward && state.end == view_.cache.before_work(at).end) {
        // At current's instant there, the rest of the stretch goes as it went in current.
        state.lateness +=
            view_.cache.after_work(stretch.last).lateness - view_.cache.before_work(at).lateness;
        state.end = view_.cache.after_work(stretch.last).end;
    } else if (view_.cache.stretches() && m + 3 <= stretch.end &&
               state.end >
                   std::min(view_.cache.prefix_last_end(to), view_.cache.suffix_last_end(from))) {
        // Past every window of what is left of the stretch, the rest goes on the open clock
        // (shorter ones are as quick to simulate).
        view_.cache.pass_stretch(state, from, to, stretch.backward);
    } else {
        return false;
    }
    view_.travel_on(state,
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
    std::size_t refloor =
        cut.on && view_.cache.stretches() ? candidate_.i + first_refloor : SIZE_MAX;
    for (std::size_t m = candidate_.i; m <= candidate_.j; ++m) {
        if (hopeless(cut, state.lateness + rest)) {
            return false;
        }
        if (m >= refloor && m + first_refloor <= candidate_.j) {
            const SegmentFloor floor = segment_floor(state, m);
            if (hopeless(cut, lateness_bound(state, floor, cut, rest, floor.least.end))) {
                return false;
            }
            refloor = m + (m - candidate_.i);
        }
        if (m >= stretch.at && m < stretch.end && passes_stretch(state, stretch, m)) {
            m = stretch.end;
            continue;
        }
        const std::size_t loc = location(m);
        view_.work(state, loc);
        view_.travel_on(state, loc, location(m + 1 < n_ ? m + 1 : 0));
    }
    return true;
}

std::optional<std::int64_t> TimedCandidate::rest_of_tour(State& state, Cut& cut) const {
    const TimeReport& current_report = *current_.time_report;
    for (std::size_t m = candidate_.j + 1; m < n_; ++m) {
        const State& reference = view_.cache.before_work(m);
        if (candidate_.i > 0 && state.end == reference.end) {
            // Same instant, same rest of the tour: the rest of current's schedule applies.
            state.lateness += current_report.lateness.seconds - reference.lateness;
            return current_report.end_time.seconds;
        }
        // What the candidate has, and what the rest adds at least from where it stands.
        if (cut.on && hopeless(cut, state.lateness + rest_floor(m, state.end))) {
            return std::nullopt;
        }
        if (view_.cache.stretches() && m + 3 <= n_ && state.end > view_.cache.suffix_last_end(m)) {
            // Past every window of the rest, it goes on the open clock (shorter rests are as
            // quick to simulate).
            view_.cache.pass_stretch(state, m, n_ - 1, false);
            view_.travel_on(state, r_[n_ - 1], location(0));
            return state.end;
        }
        view_.work(state, r_[m]);
        if (m + 1 < n_) {
            view_.cache.schedule().travel(state, view_.cache.leg_after(m));
        } else {
            view_.travel_on(state, r_[m], location(0));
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
    if (cut.on && view_.cache.stretches()) {
        const SegmentFloor first = first_floor(state);
        if (hopeless(cut, lateness_bound(state, first, cut, floor, first.least.end))) {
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
        view_.work(state, r_[m]);
        view_.travel_on(state, r_[m], m + 1 < i + k ? r_[m + 1] : after);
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

}  // namespace ambling_heron
