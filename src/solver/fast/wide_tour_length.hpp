#pragma once

#include "local_moves/local_moves.hpp"
#include "output/solution.hpp"
#include "penalties/distance/distance_matrix.hpp"
#include "solver/fast/candidate.hpp"
#include "solver/fast/dense_legs.hpp"
#include "solver/fast/leg_sums.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace ambling_heron {

// g++'s 128-bit integers: a sum of up to 2^64 legs of up to 2^64 - 1 each.
__extension__ typedef unsigned __int128 WideTotal;

// What the length of current's tour and of its candidates needs on distances alone where
// TourLength's dense copies cannot hold the entries: n times the largest past 2^61, and tours
// that may pass 2^64 - 1 among them. Current's legs are summed in 128 bits, so that every tour's
// length is exact, and a length is ranked as the order of solutions ranks it: saturated at 2^64,
// where every tour past 2^64 - 1 ties and ranks after every tour that fits (a full evaluation's
// saturated sum and its overflow flag, in one number).
//
// Legs into a location that a scan over j holds fixed come from a transposed copy of the
// matrix's first n columns (DenseCopy's, without its rows), where the caller's matrix holds them
// in a new row at every j; legs out of a fixed location from its row of the caller's matrix.
// Memory: the copy's n^2 entries, the caller's matrix once more, and the sums. A candidate's
// length takes O(1), a refresh O(n) at most.
class WideTourLength {
public:
    // None when the matrix has no rows or a row shorter than that.
    static std::optional<WideTourLength> make(const DistanceMatrix& matrix);

    // For a new current route `r`, which changed only at positions from..to. It and first_shorter
    // start on a cache line, as TourLength's do (unaligned, a shift of code elsewhere in the link
    // made descents over legs of 10^17 at 1,000 and 2,000 locations 1.1-1.5 times slower).
    [[gnu::aligned(64)]] void
    refresh(const DistanceMatrix& matrix, const Route& r, std::size_t from, std::size_t to);

    // Current's length, ranked.
    WideTotal current_rank(const DistanceMatrix& matrix, const Route& r) const;
    // The candidate's length, ranked.
    WideTotal
    candidate_rank(const DistanceMatrix& matrix, const Route& r, const Candidate& candidate) const;

    // The first j in [from, to) at which `move` at (i, j) ranks before current, in order, or
    // `to` when none does.
    [[gnu::aligned(64)]] std::size_t first_shorter(const DistanceMatrix& matrix,
                                                   const Route& r,
                                                   LocalMove move,
                                                   std::size_t i,
                                                   std::size_t from,
                                                   std::size_t to) const;

    // A length ranked: 2^64 for every length past 2^64 - 1.
    static WideTotal rank(WideTotal length) {
        constexpr WideTotal past = WideTotal{1} << 64;
        return length < past ? length : past;
    }

private:
    struct Legs;

    std::size_t n_ = 0;
    LegSums<WideTotal> legs_;
    DenseCopy<std::uint64_t>::Buffer columns_;  // [b * n + a]: the leg a -> b
    // Current's legs that skip k = 1..largest_rotation positions: skips_[k - 1][p] is the leg r[p]
    // -> r[p + k + 1], which a rotation right by k at (i, j) adds for p = j - k, from a new row at
    // every j.
    std::array<std::vector<std::uint64_t>, largest_rotation> skips_;
};

}  // namespace ambling_heron
