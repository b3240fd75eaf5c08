#pragma once

#include "output/solution.hpp"
#include "penalties/time/time_input.hpp"
#include "penalties/time/time_output.hpp"
#include "solver/fast/candidate.hpp"
#include "solver/fast/candidate_floors.hpp"
#include "solver/fast/current_schedule.hpp"
#include "solver/fast/cut.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace ambling_heron {

// The schedule of one candidate, from the caches of the current solution they were refreshed
// for, in three parts: the state where the work at position i may start (and the instant the
// schedule starts); the moved segment i..j; the rest of the tour, which visits what current
// visits, returning where the tour ends. Each stops once the cut finds the candidate hopeless.
class TimedCandidate : public CandidateFloors {
public:
    // The object of one candidate's questions below, which reads current's caches through
    // `view`; it lives for one question.
    TimedCandidate(const ScheduleView& view, const Solution& current, const Candidate& candidate)
        : CandidateFloors(view, current, candidate) {}

    // The figures of the candidate's schedule (without events), as a full evaluation gives them;
    // none when the cut is on and the candidate is provably not better than current. The cut
    // learns the candidate's travel on the way (by reference: a copy of it on every call costs a
    // stalled store).
    std::optional<TimeReport> report(Cut& cut) const;
    // report, with the cut on, for a candidate that floor_rules_out let through with `check`.
    std::optional<TimeReport> report_past_floor(Cut& cut, const FloorCheck& check) const;
    // The same for a rotation to the left that rotated_left_rules_out let through.
    std::optional<TimeReport> rotated_left_past_floor(Cut& cut, const FloorCheck& check) const;

private:
    // The cut learns the candidate's travel once a tie needs it, or the report: most candidates
    // are ruled out on lateness alone, and never sum it.
    void know_travel(Cut& cut) const {
        if (cut.travel == Cut::unknown) {
            cut.travel = view_.candidate_travel(r_, candidate_);
        }
    }
    bool hopeless(Cut& cut, std::int64_t lateness_bound) const {
        if (cut.on && lateness_bound == cut.current_lateness) {
            know_travel(cut);
        }
        return cut.hopeless(lateness_bound);
    }
    // The report of a candidate whose schedule starts at `start` and ends at `end` in `state`,
    // with its travel, which the cut learns here if no tie asked for it.
    TimeReport finished(std::int64_t start, std::int64_t end, const State& state, Cut& cut) const;
    // No cut here: before the segment, the candidate's lateness is current's up to position
    // i - 1, which is at most current's, and its travel is not known yet.
    State start_state(std::int64_t& start) const {
        return view_.start_at(current_, candidate_.i, location(candidate_.i), start);
    }
    bool moved_segment(State& state, Cut& cut, std::int64_t rest) const;
    // The longest run of the moved segment (see LocalMove::runs), placed in the candidate:
    // candidate positions from `at` to `end` visit current's first..last, backwards for a
    // reversal. The first of equal ones: where a shortcut spares the most.
    struct Stretch {
        std::size_t at;
        std::size_t first;
        std::size_t last;
        bool backward;
        std::size_t end;
    };
    static Stretch stretch_of(const Candidate& candidate);
    // From `state` at candidate position m (stretch.at <= m < stretch.end), the rest of the
    // stretch in one step where a shortcut applies, and the travel out of it; false, and
    // `state` as it was, where none does.
    bool passes_stretch(State& state, const Stretch& stretch, std::size_t m) const;
    // The report from `state`, where the moved segment starts (with `rest` the floor of the rest
    // of the tour found so far), or where the rest of the tour does, for a schedule that starts
    // at `start`; none once the cut finds the candidate hopeless.
    // Inline: a call each costs the candidates that get this far more than their bodies.
    std::optional<TimeReport>
    segment_report(std::int64_t start, State state, std::int64_t rest, Cut& cut) const {
        if (!moved_segment(state, cut, rest)) {
            return std::nullopt;
        }
        return rest_report(start, state, cut);
    }
    std::optional<TimeReport> rest_report(std::int64_t start, State state, Cut& cut) const {
        const std::optional<std::int64_t> end = rest_of_tour(state, cut);
        if (!end) {
            return std::nullopt;
        }
        return finished(start, *end, state, cut);
    }
    // How many positions a segment's simulation takes at least before it checks its floor from
    // where it stands, and again after twice as many (see moved_segment).
    static constexpr std::size_t first_refloor = 4;
    std::optional<std::int64_t> rest_of_tour(State& state, Cut& cut) const;
};

}  // namespace ambling_heron
