#pragma once

#include "local_moves/local_moves.hpp"
#include "route.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace ambling_heron {

// Prefix sums of current's legs: forward[k] sums the legs 0->1 ... (k-1)->k, backward[k] the same
// legs driven backwards. Sums wrap modulo the type's range, which leaves every difference exact
// whenever the true figure fits.
template <class Total>
struct LegSums {
    std::vector<Total> forward;
    std::vector<Total> backward;

    void resize(std::size_t n) {
        forward.resize(n);
        backward.resize(n);
    }

    // Current's legs from position a to b (a <= b).
    Total between(std::size_t a, std::size_t b) const { return Total(forward[b] - forward[a]); }

    // Past `last`, the last sum a refresh recomputes, every sum moves by the same amount.
    struct Shift {
        std::size_t last;
        Total forward;
        Total backward;
    };
    // For a route that changed only at positions from..to; `leg(a, b)` gives the leg a -> b.
    template <class Leg>
    Shift refresh(const Route& r, std::size_t from, std::size_t to, Leg leg) {
        const std::size_t n = r.size();
        // Legs into positions from..to + 1 changed; past them every sum moves by what it moved
        // there.
        const std::size_t last_leg = std::min(std::min(to, n - 1) + 1, n - 1);
        const Total old_forward = forward[last_leg];
        const Total old_backward = backward[last_leg];
        for (std::size_t k = std::max<std::size_t>(from, 1); k <= last_leg; ++k) {
            forward[k] = forward[k - 1] + leg(r[k - 1], r[k]);
            backward[k] = backward[k - 1] + leg(r[k], r[k - 1]);
        }
        const Total forward_shift = forward[last_leg] - old_forward;
        const Total backward_shift = backward[last_leg] - old_backward;
        for (std::size_t k = last_leg + 1; k < n; ++k) {
            forward[k] += forward_shift;
            backward[k] += backward_shift;
        }
        return Shift{last_leg, forward_shift, backward_shift};
    }
};

// Every leg a move adds, read from the rows of its matrix: from(a, b), into(a, b) and skip(k, p)
// all give the leg a -> b (skip: r[p] -> r[p + k + 1]); the names say which end stays put
// while a scan runs over j.
template <class Total, class Leg>
struct RowLegs {
    Leg leg;
    const Route& r;

    Total from(std::size_t a, std::size_t b) const { return leg(a, b); }
    Total into(std::size_t a, std::size_t b) const { return leg(a, b); }
    Total skip(std::size_t k, std::size_t p) const { return leg(r[p], r[p + k + 1]); }
};

// The total of a closed tour after `move` at (i, j), from the sums of current's legs. Only the legs
// touching positions i..j change; sums wrap modulo the type's range on the way, which leaves the
// exact result whenever the true total fits.
template <class Total, class Legs>
[[gnu::always_inline]] inline Total moved_total(Total total,
                                                const LegSums<Total>& sums,
                                                const Legs& legs,
                                                const Route& r,
                                                LocalMove move,
                                                std::size_t i,
                                                std::size_t j) {
    const std::size_t n = r.size();
    const auto fw = [&](std::size_t a, std::size_t b) __attribute__((always_inline)) {
        return sums.between(a, b);
    };
    const std::size_t length = j - i + 1;
    Total inside = 0;
    std::size_t first = 0;  // positions of current now at i and at j
    std::size_t last = 0;
    switch (move.kind) {
    case LocalMove::Kind::reverse:
        inside = Total(sums.backward[j] - sums.backward[i]);
        first = j;
        last = i;
        break;
    case LocalMove::Kind::swap:
        inside =
            length == 2
                ? legs.into(r[j], r[i])
                : Total(legs.into(r[j], r[i + 1]) + fw(i + 1, j - 1) + legs.into(r[j - 1], r[i]));
        first = j;
        last = i;
        break;
    case LocalMove::Kind::rotate_left:
        if (move.amount == length) {
            return total;
        }
        inside = Total(fw(i + move.amount, j) + legs.into(r[j], r[i]) + fw(i, i + move.amount - 1));
        first = i + move.amount;
        last = i + move.amount - 1;
        break;
    case LocalMove::Kind::rotate_right:
        if (move.amount == length) {
            return total;
        }
        inside = Total(fw(j - move.amount + 1, j) + legs.into(r[j], r[i]) + fw(i, j - move.amount));
        first = j - move.amount + 1;
        last = j - move.amount;
        break;
    }
    if (i == 0 && j == n - 1) {
        // The segment is the whole tour: only the closing leg joins its new ends.
        return Total(inside + legs.from(r[last], r[first]));
    }
    const std::size_t before = i == 0 ? n - 1 : i - 1;
    const std::size_t after = j == n - 1 ? 0 : j + 1;
    // The leg out of j from the prefix sums where they have it: a read of j's row would miss
    // the cache on every step of a scan over j.
    const Total leg_after = j + 1 < n ? fw(j, j + 1) : legs.into(r[j], r[after]);
    const Total old_legs = Total(fw(i, j) + legs.from(r[before], r[i]) + leg_after);
    // Out of the segment's new last location: a fixed one, but for a rotation to the right,
    // where it is current's position j - k and the leg skips k positions.
    const Total leg_out = move.kind != LocalMove::Kind::rotate_right ? legs.from(r[last], r[after])
                          : j + 1 < n                                ? legs.skip(move.amount, last)
                                                                     : legs.into(r[last], r[after]);
    const Total new_legs = Total(inside + legs.from(r[before], r[first]) + leg_out);
    return Total(total - old_legs + new_legs);
}

// moved_total of swaps at (i, j) for a scan over j with i + 2 <= j < n - 1, i's legs read once:
// the same sum in another order (it differs from current's by four legs across the pair, less
// the four legs around i and j), so modulo the type's range it is the same figure. For the scan
// over j, whose generic judge keeps too many values for the registers.
template <class Total, class Legs>
struct SwapTotals {
    const LegSums<Total>& sums;
    const Legs& legs;
    const Route& r;
    std::size_t before;  // r[i - 1] (around the closed tour), r[i] and r[i + 1]
    std::size_t at_i;
    std::size_t after;
    Total fixed;  // total less the legs into and out of r[i]

    SwapTotals(
        Total total, const LegSums<Total>& sums, const Legs& legs, const Route& r, std::size_t i)
        : sums(sums)
        , legs(legs)
        , r(r)
        , before(r[i == 0 ? r.size() - 1 : i - 1])
        , at_i(r[i])
        , after(r[i + 1])
        , fixed(Total(total - legs.from(before, at_i) - sums.between(i, i + 1))) {}

    [[gnu::always_inline]] Total at(std::size_t j) const {
        const std::size_t y = r[j];
        return Total(fixed + legs.from(before, y) + legs.into(y, after) +
                     legs.into(r[j - 1], at_i) + legs.from(at_i, r[j + 1]) -
                     sums.between(j - 1, j + 1));
    }
    // For any j > i: at(j) where it holds, else moved_total.
    [[gnu::always_inline]] Total or_moved(Total total, std::size_t i, std::size_t j) const {
        return j >= i + 2 && j + 1 < r.size()
                   ? at(j)
                   : moved_total(total, sums, legs, r, LocalMove{LocalMove::Kind::swap}, i, j);
    }
};

// A distance scan's second test of the candidates short enough: none (every one is taken), or a
// judge with takes(context, j), as TourLength::Judge.
struct TakesAll {};

// What a distance scan over j reads for every candidate: the legs, current's route and tour
// total, the distance to beat and the slack below it that the scan's floors keep, and the judge.
template <class Legs, class Second>
struct ScanOf {
    const Legs& legs;
    const Route& r;
    std::uint64_t distance;
    std::uint64_t total;
    std::int64_t slack;
    const Second& judge;

    // Whether `move` at (i, j) gives a tour shorter than `distance` that the judge takes.
    [[gnu::always_inline]] bool shorter(const LegSums<std::uint64_t>& sums,
                                        LocalMove move,
                                        std::size_t i,
                                        std::size_t j) const {
        return judged(moved_total<std::uint64_t>(total, sums, legs, r, move, i, j) < distance, j);
    }
    // The first j in [from, end) at which a swap at (i, j) is shorter and taken, or `end`:
    // for i + 2 <= from and end < n, on SwapTotals.
    [[gnu::always_inline]] std::size_t first_swap(const LegSums<std::uint64_t>& sums,
                                                  std::size_t i,
                                                  std::size_t from,
                                                  std::size_t end) const {
        if (from < end) {
            const SwapTotals swapped(total, sums, legs, r, i);
            for (std::size_t j = from; j < end; ++j) {
                if (judged(swapped.at(j) < distance, j)) {
                    return j;
                }
            }
        }
        return end;
    }
    // Whether the judge takes the candidate at j, short enough or not.
    [[gnu::always_inline]] bool judged(bool short_enough, std::size_t j) const {
        if constexpr (std::is_same_v<Second, TakesAll>) {
            return short_enough;
        } else {
            return short_enough && judge.takes(judge.context, j);
        }
    }
};

}  // namespace ambling_heron
