#pragma once

#include "output/solution.hpp"
#include "penalties/time/time_input.hpp"
#include "solver/fast/candidate.hpp"
#include "solver/fast/current_schedule.hpp"
#include "solver/fast/cut.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>

namespace ambling_heron {

// The lower bounds on one candidate's lateness (see SegmentFloor) that rule most candidates out
// before their schedule is simulated; TimedCandidate, one of these, simulates the rest. Each
// object lives for one question.
class CandidateFloors {
public:
    using State = CurrentSchedule::State;

    // What report finds of a candidate before it simulates anything: where its segment starts
    // (and the instant its schedule does), and the first floor's bound on its lateness and the
    // floor of the rest of the tour, when its runs are written out.
    struct FloorCheck {
        bool written;
        State state;
        std::int64_t start;
        std::int64_t bound;
        std::int64_t rest;
    };
    // Whether the candidate, of kind K (a reversal, a swap or a rotation to the right), is ruled
    // out by that before its travel is needed: by the lateness at the segment's start, or by the
    // first floor's bound on it. Only where cache.stretches(). Inline, so that a scan over j asks
    // it of each candidate in its own loop, compiled for the kind; report_past_floor goes on for
    // the rest from `check`. With `OnCounts`, for hours only, the floor passes the clock's counts
    // (from `origin` where given, which a scan asks once): the same figures as on instants, which
    // the differential tests compare. A scan picks one for all its candidates.
    template <LocalMove::Kind K, bool OnCounts>
    static bool floor_rules_out(const ScheduleView& view,
                                const Solution& current,
                                const Candidate& candidate,
                                FloorCheck& check,
                                const ScheduleView::Origin* origin = nullptr) {
        return CandidateFloors(view, current, candidate)
            .floor_rules_out<K, OnCounts>(check, origin);
    }
    // The same for a rotation to the left by k at (i, j) with i + k <= j, from `run`: the state
    // after the work at current's position j, where the candidate's first run ends (see
    // RotationPrefix), with `start` the instant its schedule starts. The check passes the moved
    // part (current's positions i .. i + k - 1, now at j - k + 1 .. j) without waits, and the
    // rest's floor from where it ends: what the generic floor of the part gives, written out for
    // the one run. The scan differential tests judge these candidates against improves, which
    // takes the generic path.
    // With `OnCounts`, for hours and stretches only, the part passes the clock's counts: the
    // same check, which the differential tests compare; a scan's loop inlines one of the two.
    template <bool OnCounts>
    static bool rotated_left_rules_out(const ScheduleView& view,
                                       const Solution& current,
                                       const Candidate& candidate,
                                       State run,
                                       std::int64_t start,
                                       FloorCheck& check) {
        return CandidateFloors(view, current, candidate)
            .rotated_left_rules_out<OnCounts>(run, start, check);
    }

protected:
    CandidateFloors(const ScheduleView& view, const Solution& current, const Candidate& candidate)
        : view_(view)
        , current_(current)
        , r_(current.route)
        , candidate_(candidate)
        , n_(current.route.size()) {}

    using NightCount = CurrentSchedule::NightCount;
    using OpenState = CurrentSchedule::OpenState;
    using Reached = CurrentSchedule::Reached;

    std::size_t location(std::size_t p) const { return candidate_.location(r_, p); }
    // Lower bounds that can rule a candidate out before its moved segment is simulated. Waits
    // only delay, and a work's lateness is how far it ends past its last window, if at all: so
    // the segment, done from `state` (where it starts) without a wait, ends no later than it
    // does, and each of its runs of current's positions adds at least the sum of those margins
    // without waits, which pass_stretch gives in closed form. The result: where the segment
    // reaches j + 1 (or the first location) at the earliest, and that lower bound on its
    // lateness without the nights its runs' counts add, which often rules the candidate out
    // already; counted_lateness gives the bound with them.
    // Only the first `runs` entries are set: clearing the rest costs more than a run.
    static constexpr std::size_t most_runs = std::tuple_size_v<decltype(SegmentRuns::runs)>;
    struct SegmentFloor {
        State least;
        std::size_t runs;
        std::array<std::int64_t, most_runs> lateness;  // each run's, without its count
        std::array<NightCount, most_runs> counts;
    };
    // From candidate position `from` (within i..j) on, with `state` where its work may start.
    SegmentFloor segment_floor(State state, std::size_t from) const;
    // segment_floor(state, i), written out for reversals, swaps and rotations to the right (see
    // written_floor).
    SegmentFloor first_floor(State state) const;
    // The first floor of a move of kind K (a reversal, a swap, or a rotation with i + amount <= j)
    // with its runs written out: the loop over runs costs a tenth of the floor of each candidate.
    // Sets the runs in `floor` and returns where the segment ends, least, which starts no earlier
    // than its first location's window opens (most often it waits, moved ahead of where current
    // visits it). Runs enter locations at i or i + 1 from the transposed copy of the travel, as
    // segment_floor's do. Inline: called, it needs this object in memory, stored each candidate.
    template <LocalMove::Kind K, class S>
    [[gnu::always_inline]] S written_floor(S state, SegmentFloor& floor) const {
        using Kind = LocalMove::Kind;
        const std::size_t i = candidate_.i;
        const std::size_t j = candidate_.j;
        const std::size_t after = j + 1 < n_ ? r_[j + 1] : location(0);
        const std::size_t first = first_source<K>();
        S least = floor_start(state, r_[first]);
        if constexpr (K == Kind::reverse) {
            add_run(floor, least, i, j, true);
            advance(least, view_.travel_seconds(r_[i], after));
        } else if constexpr (K == Kind::swap) {
            add_run(floor, least, j, j, false);
            if (i + 1 < j) {
                advance(least, view_.travel_seconds_into(r_[j], r_[i + 1]));
                add_run(floor, least, i + 1, j - 1, false);
                advance(least, view_.travel_seconds_into(r_[j - 1], r_[i]));
            } else {
                advance(least, view_.travel_seconds_into(r_[j], r_[i]));
            }
            add_run(floor, least, i, i, false);
            advance(least, view_.travel_seconds(r_[i], after));
        } else {
            // Either rotation: current's first..j (right: a few works, under hours one at a time),
            // then i..first - 1.
            if (K == Kind::rotate_right &&
                (std::is_same_v<S, OpenState> || view_.cache.schedule().clock().hours)) {
                add_run<true>(floor, least, first, j, false);
            } else {
                add_run(floor, least, first, j, false);
            }
            advance(least, view_.travel_seconds_into(r_[j], r_[i]));
            add_run(floor, least, i, first - 1, false);
            if (K == Kind::rotate_right && j + 1 < n_ &&
                candidate_.move.amount <= CurrentSchedule::skipped_most) {
                // Current's leg from j - amount to j + 1, in route order.
                advance(least, view_.cache.leg_skipping(candidate_.move.amount, first - 1));
            } else {
                advance(least, view_.travel_seconds(r_[first - 1], after));
            }
        }
        return least;
    }
    // Where a floor's segment stands without waits before its first location: no earlier than
    // its window opens where that bounds it (never under hours, where floors go on counts).
    State floor_start(State state, std::size_t first) const {
        return State{std::max(state.end, view_.cache.schedule().earliest_start(first)), 0};
    }
    static OpenState floor_start(OpenState state, std::size_t) { return OpenState{state.count, 0}; }
    // A travel of `seconds` (not negative) on either kind of state.
    template <class S>
    void advance(S& state, std::int64_t seconds) const {
        view_.cache.advance(state, seconds);
    }
    // Where the candidate's first location is in current's route, for a move of kind K that
    // leaves more than one run.
    template <LocalMove::Kind K>
    std::size_t first_source() const {
        return LocalMove{K, candidate_.move.amount}.first_source(candidate_.i, candidate_.j);
    }
    template <LocalMove::Kind K, bool OnCounts>
    bool floor_rules_out(FloorCheck& check, const ScheduleView::Origin* origin = nullptr) const {
        const std::size_t i = candidate_.i;
        const std::size_t j = candidate_.j;
        if (facts(K).rotation && i + candidate_.move.amount > j) {
            check.written = false;  // the whole segment turned: one run
            return false;
        }
        check.written = true;
        const std::int64_t lateness = current_.time_report->lateness.seconds;
        if constexpr (OnCounts) {
            return counted_floor_rules_out<K>(check,
                                              lateness,
                                              origin != nullptr ? *origin
                                              : i > 0           ? view_.counted_origin(i)
                                                      : view_.counted_start(r_[first_source<K>()]));
        }
        check.state = view_.start_at(current_, i, r_[first_source<K>()], check.start);
        if (check.state.lateness > lateness) {
            return true;
        }
        SegmentFloor floor;
        floor.runs = 0;
        floor.least = written_floor<K>(check.state, floor);
        check.rest = 0;
        check.bound = lateness_bound(
            check.state, floor, Cut{true, lateness, 0, Cut::unknown}, check.rest, floor.least.end);
        return check.bound > lateness;
    }
    // floor_rules_out under hours, its floor passed on counts (see CurrentSchedule::OpenState):
    // the same bounds as on instants, the rest's floors on its count (its least keeps no instant;
    // see CurrentSchedule::Reached). The check's state, on instants, is made only for a candidate
    // it lets through.
    template <LocalMove::Kind K>
    bool counted_floor_rules_out(FloorCheck& check,
                                 std::int64_t lateness,
                                 const ScheduleView::Origin& from) const {
        const std::size_t i = candidate_.i;
        const std::size_t first = r_[first_source<K>()];
        const State& origin = from.state;  // where the segment's travel leaves from
        if (origin.lateness > lateness) {
            return true;
        }
        OpenState state{from.count, origin.lateness};
        if (i > 0) {
            state.count += view_.travel_seconds(r_[i - 1], first);
        }
        SegmentFloor floor;
        floor.runs = 0;
        const OpenState least = written_floor<K>(state, floor);
        floor.least = State{0, least.lateness};
        check.rest = 0;
        const Cut cut{true, lateness, 0, Cut::unknown};
        const Reached reached{least.count, origin.end, from.count};
        check.bound = lateness_bound(State{0, state.lateness}, floor, cut, check.rest, reached);
        if (check.bound > lateness) {
            return true;
        }
        check.state = view_.start_at(current_, i, first, check.start);
        return false;
    }
    template <bool OnCounts>
    bool rotated_left_rules_out(State state, std::int64_t start, FloorCheck& check) const {
        const std::size_t i = candidate_.i;
        const std::size_t j = candidate_.j;
        const std::size_t k = candidate_.move.amount;
        const std::int64_t lateness = current_.time_report->lateness.seconds;
        if (state.lateness > lateness) {
            return true;
        }
        // Into the moved part. A scan over j holds r[i] fixed, and the legs into it lie in one
        // row of the transposed copy.
        const std::int64_t into = view_.travel_seconds_into(r_[j], r_[i]);
        if constexpr (OnCounts) {
            return counted_rotated_left_rules_out(state, into, start, check);
        }
        view_.cache.schedule().travel(state, into);
        check = FloorCheck{true, state, start, state.lateness, 0};
        if (!view_.cache.stretches()) {
            return false;
        }
        State part{state.end, 0};
        NightCount count;
        view_.cache.pass_stretch(
            part, i, i + k - 1, false, view_.cache.schedule().clock().hours ? &count : nullptr);
        view_.travel_on(part, r_[i + k - 1], j + 1 < n_ ? r_[j + 1] : location(0));
        check.rest = rest_floor(j + 1, part.end);
        check.bound = state.lateness + std::max<std::int64_t>(0, part.lateness) + check.rest;
        if (check.bound > lateness) {
            return true;
        }
        if (view_.cache.schedule().clock().hours) {
            check.rest += view_.cache.later_rest(j + 1, part.end);
            check.bound = state.lateness + counted_run(part.lateness, count) + check.rest;
            return check.bound > lateness;
        }
        return false;
    }
    // The same under hours, from the run's state before the travel `into` the moved part: the
    // part passed on counts one work at a time, and the travel out as in counted_floor_rules_out.
    bool counted_rotated_left_rules_out(State run,
                                        std::int64_t into,
                                        std::int64_t start,
                                        FloorCheck& check) const {
        const std::size_t i = candidate_.i;
        const std::size_t j = candidate_.j;
        const std::size_t k = candidate_.move.amount;
        const std::int64_t lateness = current_.time_report->lateness.seconds;
        const OpenClock& clock = view_.cache.schedule().clock();
        const std::int64_t run_count = clock.open_seconds(run.end);
        OpenState part{run_count + into, 0};
        // At most largest_rotation works: their nights all counted, the bound with them whole.
        view_.cache.pass_stretch_each(part, i, i + k - 1, nullptr);
        part.count += view_.travel_seconds(r_[i + k - 1], j + 1 < n_ ? r_[j + 1] : location(0));
        const Reached reached{part.count, run.end, run_count};
        std::int64_t rest = rest_floor(j + 1, reached);
        std::int64_t bound = run.lateness + std::max<std::int64_t>(0, part.lateness) + rest;
        if (bound <= lateness) {  // only then the rest's lead, as on instants
            const std::int64_t later = view_.cache.later_rest(j + 1, reached);
            rest += later;
            bound += later;
        }
        if (bound > lateness) {
            return true;
        }
        view_.cache.schedule().travel(run, into);
        check = FloorCheck{true, run, start, bound, rest};
        return false;
    }
    // One run's step of a segment floor: passes current's first..last from `least`, where the
    // segment stands without waits (on its instant or, under hours, its count), and adds the run
    // to the floor.
    // `Each`: a run forwards of a few works, one at a time (CurrentSchedule::pass_stretch_each).
    template <bool Each = false, class S>
    void add_run(
        SegmentFloor& floor, S& least, std::size_t first, std::size_t last, bool backward) const {
        S part = least;
        part.lateness = 0;
        if constexpr (Each) {
            view_.cache.pass_stretch_each(part, first, last, &floor.counts[floor.runs]);
        } else {
            // Only hours count nights: without them the counts are never read.
            NightCount* later =
                view_.cache.schedule().clock().hours ? &floor.counts[floor.runs] : nullptr;
            view_.cache.pass_stretch(part, first, last, backward, later);
        }
        floor.lateness[floor.runs] = part.lateness;
        ++floor.runs;
        least.lateness += std::max<std::int64_t>(0, part.lateness);
        move_to(least, part);
    }
    // Where a run left the segment, field by field (see RotationPrefix::step).
    static void move_to(State& least, const State& part) { least.end = part.end; }
    static void move_to(OpenState& least, const OpenState& part) { least.count = part.count; }
    // The bound on the candidate's lateness from `state` with the floor of its segment from
    // there (`segment`): what it has, that floor and the floor of the rest of the tour, which
    // raises `rest` (an earlier one's) where it can, a later state only adding lateness. Where
    // the nights its counts add cannot change how it compares with current's (above without
    // them or with the least they may add, below with the most), the bound without them or with
    // that least is returned: it compares with current's as the full bound does, and ties on it
    // still need the travel. Inline up to the counted nights: most candidates are ruled out
    // before them. A plain value: a scan copies an optional's two parts as one, which waits on
    // their two stores. The segment reaches j + 1 at `reached`: segment.least's instant, or under
    // hours its count (CurrentSchedule::Reached), which the rest's floors compare with current's.
    template <class Reach>
    std::int64_t lateness_bound(State state,
                                const SegmentFloor& segment,
                                const Cut& cut,
                                std::int64_t& rest,
                                const Reach& reached) const {
        const std::int64_t here = rest_floor(candidate_.j + 1, reached);
        rest = std::max(rest, here);
        // Without the counted nights first (there are none without hours): the bound with them
        // is no lower.
        const std::int64_t bound = state.lateness + segment.least.lateness + rest;
        if (bound > cut.current_lateness) {
            return bound;
        }
        if (!view_.cache.schedule().clock().hours) {
            return bound;
        }
        return counted_bound(
            state, segment, cut, rest, here + view_.cache.later_rest(candidate_.j + 1, reached));
    }
    // The same under hours: with `raised`, the rest's floor with its lead where current is past
    // its windows there (see CurrentSchedule::later_rest), which raises `rest`, then with the
    // nights the floor's counts add.
    std::int64_t counted_bound(State state,
                               const SegmentFloor& segment,
                               const Cut& cut,
                               std::int64_t& rest,
                               std::int64_t raised) const;
    std::int64_t counted_lateness(const SegmentFloor& floor) const;
    // The same between the least and the most its counts may be (see
    // CurrentSchedule::nights_bounded), in O(1) a run.
    struct CountedBounds {
        std::int64_t least;
        std::int64_t most;
    };
    CountedBounds counted_bounds(const SegmentFloor& floor) const {
        CountedBounds bounds{0, 0};
        for (std::size_t k = 0; k < floor.runs; ++k) {
            const auto [least, most] = view_.cache.nights_bounded(floor.counts[k]);
            bounds.least += counted_run(floor.lateness[k], static_cast<std::int64_t>(least));
            bounds.most += counted_run(floor.lateness[k], static_cast<std::int64_t>(most));
        }
        return bounds;
    }
    // One run's floor with the nights its count adds, counted or given.
    std::int64_t counted_run(std::int64_t lateness, const NightCount& count) const;
    std::int64_t counted_run(std::int64_t lateness, std::int64_t nights) const {
        return std::max<std::int64_t>(
            0, lateness + view_.cache.schedule().clock().closed_length() * nights);
    }
    // The floor of the rest of the tour from m (see CurrentSchedule::rest_floor).
    template <class Reach>
    std::int64_t rest_floor(std::size_t m, const Reach& reached) const {
        return view_.cache.rest_floor(m, reached, current_.time_report->lateness.seconds);
    }

    const ScheduleView view_;
    const Solution& current_;
    const Route& r_;
    Candidate candidate_;
    std::size_t n_;
};

}  // namespace ambling_heron
