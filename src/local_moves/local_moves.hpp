#pragma once

#include "route.hpp"

#include <array>
#include <cstddef>
#include <type_traits>

namespace ambling_heron {

// A run of the route before a move that the moved segment visits in a row: positions
// first..last, from last down to first when `backward`.
struct SegmentRun {
    std::size_t first;
    std::size_t last;
    bool backward;

    std::size_t size() const { return last - first + 1; }
};

// The geometry of a move at (i, j): the runs of the route before it that positions i..j visit
// after it, in the order they visit them; each holds at least one position.
struct SegmentRuns {
    std::array<SegmentRun, 3> runs;
    std::size_t count;

    const SegmentRun* begin() const { return runs.data(); }
    const SegmentRun* end() const { return runs.data() + count; }
};

// A local move rearranges route[i..j] (i < j) in place; everything outside the segment stays put.
// Applying one outside its bounds (j past the route, or a segment shorter than a rotation) fails.
struct LocalMove {
    enum class Kind { reverse, swap, rotate_left, rotate_right };
    Kind kind;
    std::size_t amount = 0;  // how many places a rotation turns the segment

    void operator()(Route& route, std::size_t i, std::size_t j) const;

    // The position of the route before the move whose location the move puts at `position`
    // (within i..j). Inline: it is asked for every position a candidate's schedule is simulated
    // over.
    std::size_t source(std::size_t i, std::size_t j, std::size_t position) const {
        const std::size_t length = j - i + 1;
        switch (kind) {
        case Kind::reverse:
            return i + j - position;
        case Kind::swap:
            return position == i ? j : position == j ? i : position;
        case Kind::rotate_left:
            return position + amount <= j ? position + amount : position - (length - amount);
        case Kind::rotate_right:
            return position < i + amount ? position + (length - amount) : position - amount;
        }
        return position;
    }

    // source(i, j, i) for a move that leaves more than one run (a rotation by less than its
    // segment's length), without the test of the position.
    std::size_t first_source(std::size_t i, std::size_t j) const {
        switch (kind) {
        case Kind::reverse:
        case Kind::swap:
            return j;
        case Kind::rotate_left:
            return i + amount;
        case Kind::rotate_right:
            return j - amount + 1;
        }
        return i;
    }

    // The same geometry as runs (a rotation by its whole segment's length leaves it as it was);
    // the amount of a rotation at most j - i + 1.
    SegmentRuns runs(std::size_t i, std::size_t j) const {
        switch (kind) {
        case Kind::reverse:
            return {{{{i, j, true}}}, 1};
        case Kind::swap:
            if (i + 1 < j) {
                return {{{{j, j, false}, {i + 1, j - 1, false}, {i, i, false}}}, 3};
            }
            return {{{{j, j, false}, {i, i, false}}}, 2};
        case Kind::rotate_left:
        case Kind::rotate_right:
            break;
        }
        if (amount == j - i + 1) {
            return {{{{i, j, false}}}, 1};
        }
        // Left by k: i + k..j, then i..i + k - 1; right by k: j - k + 1..j, then i..j - k.
        const std::size_t split = kind == Kind::rotate_left ? i + amount : j - amount + 1;
        return {{{{split, j, false}, {i, split - 1, false}}}, 2};
    }

    // The location the moved route visits at `position`, read from the route before the move.
    std::size_t
    location(const Route& route, std::size_t i, std::size_t j, std::size_t position) const {
        return position >= i && position <= j ? route[source(i, j, position)] : route[position];
    }

    friend constexpr bool operator==(LocalMove, LocalMove) = default;
};

// The largest amount a rotation turns its segment by: the moves below go up to it, and the fast
// evaluator keeps current's legs that skip up to this many positions.
inline constexpr std::size_t largest_rotation = 3;

// What the fast evaluator knows of each kind of move beyond its geometry (LocalMove::source and
// runs), one entry a kind in the order of LocalMove::Kind, so that a new kind is a new entry.
struct KindFacts {
    // Its amount counts, from 1 to largest_rotation; 0 otherwise.
    bool rotation;
    // The candidates of a scan over j at a fixed i share their first run from the same state,
    // which RotationPrefix steps on (left rotations: current's i + k .. j come first).
    bool shares_first_run;
    // Distance scans bound it by floors (TourLength::floor_at): a swap has none, since four of
    // its legs join the two sides of a scan and its bound is almost never positive.
    bool distance_floors;
    // Its floors do not depend on the amount (one set for every amount), or one set each.
    bool floors_shared_by_amounts;
    // The first floor of a timed candidate is written out for it (TimedCandidate::written_floor).
    bool written_floor;
};
inline constexpr std::array<KindFacts, 4> kind_facts = {{
    {false, false, true, true, true},   // reverse
    {false, false, false, true, true},  // swap
    {true, true, true, true, false},    // rotate_left
    {true, false, true, false, true},   // rotate_right
}};
constexpr const KindFacts& facts(LocalMove::Kind kind) {
    return kind_facts[static_cast<std::size_t>(kind)];
}

// The distance scans' sets of floors: one for each kind with floors, or one for each amount.
constexpr std::size_t floor_sets(LocalMove::Kind kind) {
    const KindFacts& of = facts(kind);
    return !of.distance_floors ? 0 : of.floors_shared_by_amounts ? 1 : largest_rotation;
}
inline constexpr std::size_t distance_floor_sets = [] {
    std::size_t sets = 0;
    for (std::size_t k = 0; k < kind_facts.size(); ++k) {
        sets += floor_sets(static_cast<LocalMove::Kind>(k));
    }
    return sets;
}();
// Which of them a move's candidates read: the kinds' sets in the order of LocalMove::Kind.
constexpr std::size_t floor_set(LocalMove move) {
    std::size_t set = 0;
    for (std::size_t k = 0; k < static_cast<std::size_t>(move.kind); ++k) {
        set += floor_sets(static_cast<LocalMove::Kind>(k));
    }
    return facts(move.kind).floors_shared_by_amounts ? set : set + move.amount - 1;
}

// Calls visit with the kind as a compile-time constant (a std::integral_constant), so that what
// it does is compiled for that kind: the one switch over kinds, for every part of the evaluator
// that is compiled apart for each. Inline, as the call of visit is.
template <class Visit>
[[gnu::always_inline]] inline decltype(auto) with_kind(LocalMove::Kind kind, Visit&& visit) {
    using Kind = LocalMove::Kind;
    switch (kind) {
    case Kind::reverse:
        return visit(std::integral_constant<Kind, Kind::reverse>{});
    case Kind::swap:
        return visit(std::integral_constant<Kind, Kind::swap>{});
    case Kind::rotate_left:
        return visit(std::integral_constant<Kind, Kind::rotate_left>{});
    case Kind::rotate_right:
        return visit(std::integral_constant<Kind, Kind::rotate_right>{});
    }
    __builtin_unreachable();
}

// Reverses the segment.
inline constexpr LocalMove reverse_segment{LocalMove::Kind::reverse};
// Exchanges the ends; the elements between them stay.
inline constexpr LocalMove swap_positions{LocalMove::Kind::swap};
// Left by k: the first k elements of the segment go, in order, to its end.
inline constexpr LocalMove rotate_left_1{LocalMove::Kind::rotate_left, 1};
inline constexpr LocalMove rotate_left_2{LocalMove::Kind::rotate_left, 2};
inline constexpr LocalMove rotate_left_3{LocalMove::Kind::rotate_left, largest_rotation};
// Right by k: the last k elements of the segment go, in order, to its front.
inline constexpr LocalMove rotate_right_1{LocalMove::Kind::rotate_right, 1};
inline constexpr LocalMove rotate_right_2{LocalMove::Kind::rotate_right, 2};
inline constexpr LocalMove rotate_right_3{LocalMove::Kind::rotate_right, largest_rotation};

// The eight moves in their declared order.
inline constexpr std::array<LocalMove, 8> local_moves = {reverse_segment,
                                                         swap_positions,
                                                         rotate_left_1,
                                                         rotate_left_2,
                                                         rotate_left_3,
                                                         rotate_right_1,
                                                         rotate_right_2,
                                                         rotate_right_3};

struct SweepStep {
    LocalMove move;
    std::size_t gap;  // the least number of positions strictly between i and j
};

// One sweep of a descent: every move in this order, each over the pairs with j - i > gap. Swaps
// of positions fewer than three apart are never tried.
inline constexpr std::array<SweepStep, 8> sweep = {{
    {reverse_segment, 0},
    {swap_positions, 2},
    {rotate_left_1, 1},
    {rotate_right_1, 1},
    {rotate_left_2, 2},
    {rotate_right_2, 3},
    {rotate_left_3, 4},
    {rotate_right_3, 5},
}};

}  // namespace ambling_heron
