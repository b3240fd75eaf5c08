#pragma once

#include "local_moves/local_moves.hpp"
#include "route.hpp"
#include "solver/fast/dense_legs.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ambling_heron {

// The least leg out of and into each location, between two different locations (as every leg
// of a route is): a distance floor takes them for every leg that joins a scan's two sides.
struct LeastLegs {
    std::vector<std::int64_t> out;
    std::vector<std::int64_t> in;

    // From the rows of the dense copy and from its transposed rows, each a contiguous pass.
    template <class Entry>
    static LeastLegs of(const DenseCopy<Entry>& copy) {
        const std::size_t n = copy.n;
        LeastLegs legs{std::vector<std::int64_t>(n, n > 1 ? INT64_MAX : 0),
                       std::vector<std::int64_t>(n, n > 1 ? INT64_MAX : 0)};
        if (n < 2) {
            return legs;
        }
        const auto least = [n](const Entry* row, std::size_t skip) {
            // The diagonal's entry left out: the least of the entries before and after it.
            Entry low = skip == 0 ? row[1] : row[0];
            for (std::size_t b = 0; b < skip; ++b) {
                low = std::min(low, row[b]);
            }
            for (std::size_t b = skip + 1; b < n; ++b) {
                low = std::min(low, row[b]);
            }
            return static_cast<std::int64_t>(low);
        };
        for (std::size_t a = 0; a < n; ++a) {
            legs.out[a] = least(copy.rows.data() + a * n, a);
            legs.in[a] = least(copy.columns.data() + a * n, a);
        }
        return legs;
    }
};

// The legs that join a distance scan's two sides at (i, j), as TourLength::floor_at reads them:
// into r[i] (`first`) out of j's side, and into j's side from the location before i, from r[i]
// and from r[i + k - 1], the last of a rotation to the left's moved prefix. At their least
// (LeastJoins) they give the floors; as the candidate has them (JoinsAt), its exact change.
struct LeastJoins {
    const LeastLegs& least;

    std::int64_t into_first(std::size_t x) const { return least.out[x]; }
    std::int64_t from_before(std::size_t y) const { return least.in[y]; }
    std::int64_t from_first(std::size_t y) const { return least.in[y]; }
    std::int64_t from_prefix_end(std::size_t y) const { return least.in[y]; }
};
template <class Legs>
struct JoinsAt {
    const Legs& legs;
    std::size_t before;  // the locations r[i - 1] (around the closed tour), r[i], r[i + k - 1]
    std::size_t first;
    std::size_t prefix_end;

    JoinsAt(const Legs& legs, const Route& r, LocalMove move, std::size_t i)
        : legs(legs)
        , before(r[i == 0 ? r.size() - 1 : i - 1])
        , first(r[i])
        , prefix_end(r[move.kind == LocalMove::Kind::rotate_left ? i + move.amount - 1 : i]) {}

    std::int64_t into_first(std::size_t x) const { return signed_leg(legs.into(x, first)); }
    std::int64_t from_before(std::size_t y) const { return signed_leg(legs.from(before, y)); }
    std::int64_t from_first(std::size_t y) const { return signed_leg(legs.from(first, y)); }
    std::int64_t from_prefix_end(std::size_t y) const {
        return signed_leg(legs.from(prefix_end, y));
    }

private:
    static std::int64_t signed_leg(std::uint64_t leg) { return static_cast<std::int64_t>(leg); }
};

}  // namespace ambling_heron
