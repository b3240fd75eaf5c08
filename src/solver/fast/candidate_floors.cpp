#include "solver/fast/candidate_floors.hpp"

#include <algorithm>

namespace ambling_heron {

CandidateFloors::SegmentFloor CandidateFloors::segment_floor(State state, std::size_t from) const {
    const SegmentRuns runs = candidate_.runs();
    SegmentFloor floor;
    floor.runs = 0;
    state.lateness = 0;
    std::size_t at = candidate_.i;  // the candidate position where run k starts
    for (std::size_t k = 0; k < runs.count; ++k) {
        SegmentRun run = runs.runs[k];
        const std::size_t size = run.size();
        if (at + size <= from) {
            at += size;
            continue;  // passed
        }
        if (from > at) {
            // What is left of the run: backwards, its last positions are visited first.
            if (run.backward) {
                run.last -= from - at;
            } else {
                run.first += from - at;
            }
        }
        at += size;
        add_run(floor, state, run.first, run.last, run.backward);
        const std::size_t leaving = r_[run.backward ? run.first : run.last];
        if (k + 1 < runs.count) {
            // Into a run that starts at i or i + 1, whose location a scan over j holds fixed.
            const SegmentRun& next = runs.runs[k + 1];
            const std::size_t entering = next.backward ? next.last : next.first;
            view_.cache.schedule().travel(state,
                                          entering <= candidate_.i + 1
                                              ? view_.travel_seconds_into(leaving, r_[entering])
                                              : view_.travel_seconds(leaving, r_[entering]));
        } else {
            view_.travel_on(
                state, leaving, candidate_.j + 1 < n_ ? r_[candidate_.j + 1] : location(0));
        }
    }
    floor.least = state;
    return floor;
}

CandidateFloors::SegmentFloor CandidateFloors::first_floor(State state) const {
    SegmentFloor floor;
    floor.runs = 0;
    // A rotation of its whole segment leaves one run: the generic floor.
    const bool written = candidate_.i + candidate_.move.amount <= candidate_.j &&
                         with_kind(candidate_.move.kind, [&](auto kind) {
                             constexpr LocalMove::Kind K = decltype(kind)::value;
                             if constexpr (facts(K).written_floor) {
                                 floor.least = written_floor<K>(state, floor);
                                 return true;
                             } else {
                                 return false;
                             }
                         });
    if (!written) {
        floor = segment_floor(state, candidate_.i);
    }
    return floor;  // one object returned on every path, so built in place
}

std::int64_t CandidateFloors::counted_bound(State state,
                                            const SegmentFloor& segment,
                                            const Cut& cut,
                                            std::int64_t& rest,
                                            std::int64_t raised) const {
    if (raised > rest) {
        rest = raised;
        const std::int64_t bound = state.lateness + segment.least.lateness + rest;
        if (bound > cut.current_lateness) {
            return bound;
        }
    }
    // Bounds on the counts settle nearly every candidate; only the rest are counted.
    const CountedBounds counted = counted_bounds(segment);
    const std::int64_t least = state.lateness + counted.least + rest;
    if (least > cut.current_lateness ||
        state.lateness + counted.most + rest < cut.current_lateness) {
        return least;
    }
    return state.lateness + counted_lateness(segment) + rest;
}

std::int64_t CandidateFloors::counted_lateness(const SegmentFloor& floor) const {
    std::int64_t lateness = 0;
    for (std::size_t k = 0; k < floor.runs; ++k) {
        lateness += counted_run(floor.lateness[k], floor.counts[k]);
    }
    return lateness;
}

std::int64_t CandidateFloors::counted_run(std::int64_t lateness, const NightCount& count) const {
    return counted_run(lateness, view_.cache.nights_counted(count));
}

}  // namespace ambling_heron
