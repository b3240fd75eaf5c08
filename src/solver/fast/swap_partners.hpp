#pragma once

#include "route.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace ambling_heron {

// For each position i of current, the positions j > i at which a swap may give a shorter tour:
// a distance scan of swaps judges those alone, in order, and passes over the rest.
//
// A swap at (i, j) with j >= i + 2, other than (0, n - 1) (neighbours on the closed tour), puts
// r[j] in i's slot, between r[i - 1] and r[i + 1] (around the closed tour), and r[i] in j's. Its
// change of the tour's length is the sum of two insertions:
//   A = d(r[i - 1], r[j]) + d(r[j], r[i + 1]) - d(r[i - 1], r[i]) - d(r[i], r[i + 1]),
// and B, the same with i and j exchanged. A candidate shorter than current's tour plus a slack s
// has A + B < s, so with integers min(A, B) < t = ceil(s / 2) (t = 0 for s <= 0). So a pair can
// only improve where r[j] fits i's slot (A < t) or r[i] fits j's; each position's slot is tested
// against every location in one pass over two compact rows (legs out of r[p - 1], legs into
// r[p + 1]), and the pairs found are sorted by i. Pairs with j < i + 2 are not covered: a scan
// judges them all; (0, n - 1) is always among the partners.
//
// Made for one route and one slack, from a first row on (the pairs whose both positions are at
// least that row): after an accepted move a scan remakes them from its row. The locations that
// fit each location's slot are kept while its slot stays, so a making after a few moves costs
// O(n + pairs), plus O(n) for each location whose neighbours changed (found on an O(n) pass).
// A slot that more than `fitting_per_location` locations fit is open: its position is paired
// with every other. Past `pairs_per_location` pairs a location (a route far from a local
// optimum, where most pairs pass) the making stops and the scan judges every candidate.
//
// Memory: about 23 bytes a location and two buffers of 4-byte entries. One holds the lists,
// each location's found list added at its end, until the lists left behind pass n entries: then
// the lists kept are written in turn into the other, and the two change places (each such pass,
// O(n) and the lists, follows at least n / 65 findings of O(n) each). The other holds the pairs
// (rows in turn). Each buffer is reserved once for the most it may hold, and its pages take
// memory only as they are written: at 2,000 locations, from a random route to a local optimum,
// the lists reached about 10,500 entries and the pairs about 10,900.
class SwapPartners {
public:
    static constexpr std::size_t pairs_per_location = 16;
    static constexpr std::size_t fitting_per_location = 64;
    // Below this many locations the scan judges every pair: at 50 and 100 locations, descents
    // from random routes measured 1.4 times slower with the pairs made, at 200 level.
    static constexpr std::size_t least_locations = 200;
    static constexpr std::size_t makings_per_scan = 12;

    // Whether the pairs of row i exist for route and slack as made, and the route is unchanged.
    bool covers(std::size_t i, std::int64_t slack) const {
        return made_ && i >= first_row_ && slack == slack_;
    }
    // Forgets the pairs: the route changed.
    void forget() {
        made_ = false;
        over_ = false;
    }
    // Whether the last making stopped at the cap since the route last changed.
    bool over() const { return over_; }

    // The partners j of row i (made) that are at least `from`, in order.
    const std::uint32_t* begin(std::size_t i, std::size_t from) const {
        const std::uint32_t* first = partners_.data() + offsets_[i - first_row_];
        const std::uint32_t* last = partners_.data() + offsets_[i - first_row_ + 1];
        return std::lower_bound(first, last, static_cast<std::uint32_t>(from));
    }
    const std::uint32_t* end(std::size_t i) const {
        return partners_.data() + offsets_[i - first_row_ + 1];
    }

    // Whether row i is held for route r and `slack`, made now if not and worth it: after
    // accepted moves within one scan the pairs are remade from the scan's row, up to about
    // twelve whole makings a scan (from its row 0 on), past which the scan judges every pair:
    // descents from kicked local optima at 1,000 and 2,000 locations ran 1.1 times faster than
    // with three, descents from random routes level or faster; without a cap, 2.1 times slower
    // at 200 locations.
    template <class Legs>
    bool ready(const Legs& legs, const Route& r, std::size_t i, std::int64_t slack) {
        if (covers(i, slack)) {
            return true;
        }
        const std::size_t n = r.size();
        if (n < least_locations || over_) {
            return false;
        }
        if (i == 0) {
            rows_made_ = 0;
        }
        if (rows_made_ > makings_per_scan * n) {
            return false;
        }
        rows_made_ += n - i;
        return make(legs, r, i, slack);
    }

    // The first j in [from, to) at which shorter(j), in order, or `to`: asked only of the pairs
    // closer than two positions and of the partners of row i (held).
    template <class Shorter>
    std::size_t first(std::size_t i, std::size_t from, std::size_t to, Shorter shorter) const {
        std::size_t j = from;
        for (; j < std::min(i + 2, to); ++j) {
            if (shorter(j)) {
                return j;
            }
        }
        for (const std::uint32_t* p = begin(i, j); p != end(i) && *p < to; ++p) {
            if (shorter(*p)) {
                return *p;
            }
        }
        return to;
    }

    // Makes the pairs of rows first_row.. for route r, whose legs `legs` gives as a dense copy
    // (rows: legs out of a location, columns: legs into it, as DenseLegs); false (and no pairs)
    // when they pass the cap. n >= 5.
    template <class Legs>
    bool make(const Legs& legs, const Route& r, std::size_t first_row, std::int64_t slack);

private:
    // A location's slot: the locations before and after it (the slack of its test is the
    // lists').
    struct Slot {
        std::uint32_t before;
        std::uint32_t after;
        friend bool operator==(const Slot&, const Slot&) = default;
    };
    static constexpr std::uint32_t no_location = UINT32_MAX;
    // The most entries either buffer holds: the lists (the cap kept from earlier routes, the cap
    // and one slot's more found anew, n and one slot's left behind, and one slot's being found)
    // or the pairs (the cap and one).
    static std::size_t most_entries(std::size_t n) {
        return (2 * pairs_per_location + 1) * n + 3 * (fitting_per_location + 1);
    }
    // Finds the locations that fit y's slot, added at the end of fitting_, or opens it when more
    // than fitting_per_location do.
    template <class Legs>
    void find_fitting(const Legs& legs, std::size_t y, const Slot& slot);
    // Writes the lists kept in turn into partners_, which then changes places with fitting_.
    void compact();
    // Calls visit(row - first_row, partner) for every pair of the rows made, some twice, with
    // (0, n - 1) once more.
    template <class Visit>
    void each_pair(const Route& r, Visit visit) const;
    // Sorts each row of partners_ (as offsets_ give them) and drops the repeated.
    void sort_pairs(std::size_t n);

    bool made_ = false;
    bool over_ = false;
    std::size_t rows_made_ = 0;  // by the scan under way
    std::size_t first_row_ = 0;
    std::int64_t slack_ = 0;
    std::vector<std::uint32_t> position_;  // of each location in r
    std::vector<std::uint8_t> fits_;       // per location, whether it fits the slot at hand
    // Per location, the locations that fit its slot as it was when they were found, which stay
    // while its slot does: a route changed by a few moves keeps most. Location y's are the
    // fitting_size_[y] entries of fitting_ from fitting_from_[y] on, found with the slack
    // fitting_slack_ (the slots' own); kept_ entries in all.
    std::vector<std::uint32_t> fitting_;
    std::vector<std::uint32_t> fitting_from_;
    std::vector<std::uint8_t> fitting_size_;
    static_assert(fitting_per_location < UINT8_MAX, "a list's length fits fitting_size_");
    std::size_t kept_ = 0;
    std::int64_t fitting_slack_ = 0;
    std::vector<Slot> slots_;
    // Per location, whether its slot is open: so many locations fit it that its position is
    // paired with every other one instead.
    std::vector<std::uint8_t> open_;
    std::vector<std::uint32_t> offsets_;  // rows first_row.. into partners_
    std::vector<std::uint32_t> partners_;
};

template <class Legs>
bool SwapPartners::make(const Legs& legs,
                        const Route& r,
                        std::size_t first_row,
                        std::int64_t slack) {
    const std::size_t n = r.size();
    made_ = false;
    first_row_ = first_row;
    slack_ = slack;
    const std::size_t cap = pairs_per_location * n;
    const std::int64_t t = slack > 0 ? (slack + 1) / 2 : 0;
    if (fitting_from_.size() != n || kept_ > cap || t != fitting_slack_) {
        // Lists kept from earlier routes are dropped once they pass the cap: at most about
        // twice the cap stay.
        fitting_.clear();
        fitting_.reserve(most_entries(n));
        partners_.reserve(most_entries(n));
        fitting_from_.assign(n, 0);
        fitting_size_.assign(n, 0);
        kept_ = 0;
        fitting_slack_ = t;
        slots_.assign(n, Slot{no_location, no_location});
        open_.assign(n, 0);
    }
    position_.resize(n);
    for (std::size_t p = 0; p < n; ++p) {
        position_[r[p]] = static_cast<std::uint32_t>(p);
    }
    fits_.resize(n);
    // The slots' locations, then the pairs counted by row (stopping past the cap), then written
    // in a counting sort by row, each row from its end (so that offsets_ ends as the rows'
    // starts).
    std::size_t total = 0;
    for (std::size_t p = first_row; p < n; ++p) {
        const std::size_t y = r[p];
        const Slot slot{static_cast<std::uint32_t>(r[p == 0 ? n - 1 : p - 1]),
                        static_cast<std::uint32_t>(r[p + 1 == n ? 0 : p + 1])};
        if (!(slot == slots_[y])) {
            find_fitting(legs, y, slot);
        }
        total += open_[y] != 0 ? n : fitting_size_[y];
        if (total > cap) {
            over_ = true;
            return false;
        }
    }
    const std::size_t rows = n - first_row;
    offsets_.assign(rows + 1, 0);
    each_pair(r, [&](std::size_t row, std::size_t) { ++offsets_[row]; });
    for (std::size_t k = 1; k <= rows; ++k) {
        offsets_[k] += offsets_[k - 1];
    }
    partners_.resize(offsets_[rows]);
    each_pair(r, [&](std::size_t row, std::size_t q) {
        partners_[--offsets_[row]] = static_cast<std::uint32_t>(q);
    });
    sort_pairs(n);
    made_ = true;
    return true;
}

template <class Visit>
void SwapPartners::each_pair(const Route& r, Visit visit) const {
    const std::size_t n = r.size();
    const std::size_t first_row = first_row_;
    for (std::size_t p = first_row; p < n; ++p) {
        const std::size_t y = r[p];
        const auto add = [&](std::size_t q) {
            if (q >= first_row && q + 1 != p && q != p && q != p + 1) {
                visit(std::min(p, q) - first_row, std::max(p, q));
            }
        };
        if (open_[y] != 0) {
            for (std::size_t q = first_row; q < n; ++q) {
                add(q);
            }
            continue;
        }
        const std::uint32_t* first = fitting_.data() + fitting_from_[y];
        const std::uint32_t* last = first + fitting_size_[y];
        for (const std::uint32_t* x = first; x != last; ++x) {
            add(position_[*x]);
        }
    }
    if (first_row == 0) {
        visit(0, n - 1);  // which the insertions do not cover
    }
}

template <class Legs>
void SwapPartners::find_fitting(const Legs& legs, std::size_t y, const Slot& slot) {
    const std::size_t n = position_.size();
    kept_ -= fitting_size_[y];
    fitting_size_[y] = 0;
    if (fitting_.size() - kept_ > n) {
        compact();
    }
    const std::size_t first = fitting_.size();
    const std::size_t a = slot.before;
    const std::size_t b = slot.after;
    const std::int64_t bound = static_cast<std::int64_t>(legs.rows[a * n + y]) +
                               static_cast<std::int64_t>(legs.rows[y * n + b]) + fitting_slack_;
    if (bound > 0) {
        using Entry = std::remove_cvref_t<decltype(*legs.rows)>;
        // Two entries' sum, wide enough; 32 bits for 16-bit entries, so that the pass
        // vectorises.
        using Sum = std::conditional_t<sizeof(Entry) <= 2, std::uint32_t, std::int64_t>;
        const auto limit = static_cast<Sum>(bound);
        const Entry* __restrict out_of_a = legs.rows + a * n;
        const Entry* __restrict into_b = legs.columns + b * n;
        std::uint8_t* __restrict fits = fits_.data();
        for (std::size_t x = 0; x < n; ++x) {
            fits[x] = static_cast<Sum>(out_of_a[x]) + static_cast<Sum>(into_b[x]) < limit;
        }
        // Eight flags at a time: few locations fit. Up to one more than may be kept.
        const std::size_t last = first + fitting_per_location;
        std::size_t x = 0;
        for (; x + 8 <= n && fitting_.size() <= last; x += 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, fits + x, sizeof word);
            for (; word != 0; word &= word - 1) {
                fitting_.push_back(static_cast<std::uint32_t>(x + __builtin_ctzll(word) / 8));
            }
        }
        for (; x < n && fitting_.size() <= last; ++x) {
            if (fits[x] != 0) {
                fitting_.push_back(static_cast<std::uint32_t>(x));
            }
        }
    }
    open_[y] = fitting_.size() > first + fitting_per_location ? 1 : 0;
    if (open_[y] != 0) {
        fitting_.resize(first);
    }
    fitting_from_[y] = static_cast<std::uint32_t>(first);
    fitting_size_[y] = static_cast<std::uint8_t>(fitting_.size() - first);
    kept_ += fitting_size_[y];
    slots_[y] = slot;
}

}  // namespace ambling_heron
