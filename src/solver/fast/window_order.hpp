#pragma once

#include "local_moves/local_moves.hpp"
#include "penalties/time/whole_seconds.hpp"
#include "route.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace ambling_heron {

// Where a timed scan over j at a fixed i reaches candidates that are all later than current, by
// the order of windows alone. A work at a location whose one window fits its positive job,
// without hours (WholeSecondSchedule::earliest_start), ends no earlier than that window's start
// plus the job, its earliest end; and it is late when it starts after its latest start, its last
// window's end less the job. Travel takes no negative time and waits only delay, so a location
// visited after one whose earliest end passes its latest start is late, by at least the
// difference. The works before i are current's, so a candidate with a work of i..j late by more
// than current's lateness less that of its works before i (the scan's slack; 0 while current is
// on time) is later than current: not better. Each kind of move puts some of current's locations
// of positions i..j before others; from the first j at which such a pair appears (the earliest
// end passing the latest start by more than the slack), every longer segment holds one too:
//   reverse       r[j] before r[i..j - 1], and every pair inside reversed: from the first j
//                 whose earliest end passes the least latest start of i..j - 1;
//   swap          r[j] before r[i..j - 1], and r[i + 1..j] before r[i]: from the first j whose
//                 earliest end passes r[i]'s latest start, or whose suffix's least earliest end
//                 passes the least latest start of i..j - 1;
//   rotate_left   r[i + k..j] before r[i..i + k - 1]: from the first j >= i + k whose earliest
//                 end passes the least latest start of i..i + k - 1;
//   rotate_right  r[j - k + 1..j] before r[i..j - k]: from the first j >= i + k whose
//                 suffix's least earliest end passes the least latest start of i..j - k.
// Locations without that one fitting window take no part (an earliest end of INT64_MIN, a
// latest start of INT64_MAX).
//
// Holds each position's two instants and, over each suffix of the route, the least and most
// earliest end and the least latest start: 5 n figures, refreshed after a move at i..j over
// i..j and the suffixes before i until one comes out as it was. And the walk of the last scan's
// (move, i) over j, which the next call for the same pair goes on from: a scan's calls for one i
// cost O(walked) in all. A walk starts only where some pair from i on could be out of order by
// more than the slack, and gives up past `longest_walk` positions, where the windows are too
// wide to rule anything out.
class WindowOrder {
public:
    // None when no location of 0..n - 1 has one fitting window, or under hours: then nothing
    // is ever ruled out.
    static std::optional<WindowOrder> make(const WholeSecondSchedule& schedule, std::size_t n);

    // For a new current route `r`, which changed only at positions from..to.
    void refresh(const Route& r, std::size_t from, std::size_t to);

    // A j0 in [from, to] such that every candidate of `move` at (i, j) for j0 <= j < to has a
    // work at positions i..j late by more than `slack` (not negative) seconds: `to` when none is
    // known. Candidates before i + amount, where a rotation turns its whole segment, are never
    // ruled out.
    std::size_t
    first_late(LocalMove move, std::size_t i, std::size_t from, std::size_t to, std::int64_t slack);

    // How far past i a walk looks before it gives up.
    static constexpr std::size_t longest_walk = 64;

    // The least earliest end over current's positions p..n - 1 (INT64_MIN where one of them has
    // none): no work that follows one of theirs ends before it.
    std::int64_t least_end_from(std::size_t p) const { return suffix_end_[p]; }

private:
    static constexpr std::int64_t no_end = INT64_MIN;
    static constexpr std::int64_t no_start = INT64_MAX;
    // The walk of one (move, i) and slack: the next j it tests, the least latest start over the
    // positions that every candidate from there puts after r[j], plus the slack, and the first
    // late j (SIZE_MAX: none yet).
    struct Walk {
        bool on = false;
        LocalMove move{};
        std::size_t i = 0;
        std::int64_t slack = 0;
        std::size_t next = 0;
        std::size_t until = 0;                // where it gives up
        std::int64_t least_start = no_start;  // plus the slack, at most no_start
        std::size_t late = SIZE_MAX;
    };
    void start_walk(LocalMove move, std::size_t i, std::int64_t slack);
    // Walks j on up to `until` for a move of kind K, and stops at the first j from which every
    // candidate has a work late by more than the slack.
    template <LocalMove::Kind K>
    void walk(std::size_t until);

    std::size_t n_ = 0;
    std::vector<std::int64_t> earliest_end_;        // by location
    std::vector<std::int64_t> latest_start_;        // by location
    std::vector<std::int64_t> end_;                 // by position: earliest_end_[r[p]]
    std::vector<std::int64_t> start_;               // by position: latest_start_[r[p]]
    std::vector<std::int64_t> suffix_end_;          // least end_ over positions p..n - 1
    std::vector<std::int64_t> suffix_most_end_;     // the most
    std::vector<std::int64_t> suffix_least_start_;  // least start_ over positions p..n - 1
    Walk walk_;
};

}  // namespace ambling_heron
