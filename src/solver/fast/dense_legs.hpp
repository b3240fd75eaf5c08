#pragma once

#include "large_pages.hpp"
#include "local_moves/local_moves.hpp"
#include "route.hpp"
#include "solver/fast/leg_sums.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ambling_heron {

// The search's own dense copy of the legs between n locations, in an entry narrower than the
// caller's: as rows ([a * n + b]: the leg a -> b) and transposed ([b * n + a]), 2 n^2 entries in
// all. A scan over j reads legs out of a fixed location in one row of `rows`, and legs into a
// fixed location, which the caller's matrix holds in a new row at every j, in one row of
// `columns`. The tour length on distances alone keeps one of its distances; current's schedule
// one of its positive travel seconds, which the tour length of the travel reads as well.
template <class Entry>
struct DenseCopy {
    std::size_t n = 0;
    using Buffer = std::vector<Entry, LargePages<Entry>>;

    Buffer rows;
    Buffer columns;

    // `leg(a, b)` gives the leg a -> b, which must fit an Entry; it is asked once a leg. The
    // transposed copy is written from the rows.
    template <class Leg>
    static DenseCopy make(std::size_t n, Leg leg) {
        DenseCopy copy;
        copy.n = n;
        copy.rows.resize(n * n);
        for (std::size_t a = 0; a < n; ++a) {
            for (std::size_t b = 0; b < n; ++b) {
                copy.rows[a * n + b] = static_cast<Entry>(leg(a, b));
            }
        }
        copy.columns =
            transposed(n, [&](std::size_t a, std::size_t b) { return copy.rows[a * n + b]; });
        return copy;
    }

    // The transposed copy alone ([b * n + a] = leg(a, b)), for a caller that reads its rows
    // where they are. Written in tiles, so that neither side is walked across rows one entry at
    // a time.
    template <class Leg>
    static Buffer transposed(std::size_t n, Leg leg) {
        Buffer columns(n * n);
        constexpr std::size_t tile = 64;
        for (std::size_t a0 = 0; a0 < n; a0 += tile) {
            for (std::size_t b0 = 0; b0 < n; b0 += tile) {
                for (std::size_t a = a0; a < std::min(a0 + tile, n); ++a) {
                    for (std::size_t b = b0; b < std::min(b0 + tile, n); ++b) {
                        columns[b * n + a] = static_cast<Entry>(leg(a, b));
                    }
                }
            }
        }
        return columns;
    }

    bool empty() const { return rows.empty(); }
};

// A distance matrix's first n columns as the search's own dense copy, in the narrowest of 16, 32
// and 64 bits that its largest entry fits: the 16- and 32-bit copies together take at most the
// caller's matrix in memory. The 64-bit one, twice the caller's matrix, only where n times the
// largest entry (`bound`) is below 2^61, so that the floors' sums of a few tour lengths stay far
// inside their signed 64 bits; else none.
struct DenseDistances {
    DenseCopy<std::uint16_t> copy16;
    DenseCopy<std::uint32_t> copy32;
    DenseCopy<std::uint64_t> copy64;

    template <class Leg>
    static DenseDistances make(std::size_t n, std::uint64_t largest, std::uint64_t bound, Leg leg) {
        DenseDistances copies;
        if (largest <= UINT16_MAX) {
            copies.copy16 = DenseCopy<std::uint16_t>::make(n, leg);
        } else if (largest <= UINT32_MAX) {
            copies.copy32 = DenseCopy<std::uint32_t>::make(n, leg);
        } else if (bound < std::uint64_t{1} << 61) {
            copies.copy64 = DenseCopy<std::uint64_t>::make(n, leg);
        }
        return copies;
    }

    bool empty() const { return copy16.empty() && copy32.empty() && copy64.empty(); }

    // visit(copy) with the copy that exists (the empty 64-bit one when none does).
    template <class Visit>
    auto visit(Visit visit) const {
        if (!copy16.empty()) {
            return visit(copy16);
        }
        if (!copy32.empty()) {
            return visit(copy32);
        }
        return visit(copy64);
    }
};

// Current's legs that skip k = 1..largest_rotation positions, as the two caches keep them:
// skip(k, p) is the leg r[p] -> r[p + k + 1], which a rotation to the right by k at (i, j) adds
// for p = j - k. By k, then position (the tour length's), or by position, then k - 1 after
// the plain leg (current's schedule's).
struct SkipsByAmount {
    const std::array<std::vector<std::uint64_t>, largest_rotation>& skips;

    std::uint64_t operator()(std::size_t k, std::size_t p) const { return skips[k - 1][p]; }
};
struct SkipsByPosition {
    const std::vector<std::array<std::int64_t, largest_rotation + 1>>& legs;

    std::int64_t operator()(std::size_t k, std::size_t p) const { return legs[p][k]; }
};

// Every leg a move adds (see moved_total), as `Value`, where a scan finds them in few compact
// rows: legs out of a fixed location from the rows, legs into a fixed location from the
// transposed copy, and legs that skip k positions of current, whose both ends move with j, from
// `skips`.
template <class Value, class Entry, class Skips>
struct DenseLegs {
    const Entry* rows;     // [a * n + b]: the leg a -> b
    const Entry* columns;  // [b * n + a]: the same
    std::size_t n;
    Skips skips;

    DenseLegs(const DenseCopy<Entry>& copy, Skips skips)
        : rows(copy.rows.data())
        , columns(copy.columns.data())
        , n(copy.n)
        , skips(skips) {}

    Value from(std::size_t a, std::size_t b) const { return rows[a * n + b]; }
    Value into(std::size_t a, std::size_t b) const { return columns[b * n + a]; }
    Value skip(std::size_t k, std::size_t p) const { return skips(k, p); }
};

// A dense copy's legs of non-negative seconds in 32 bits, with current's legs that skip positions
// and the sums of current's legs, all kept by their owner (current's schedule) and read by a
// tour length over them.
struct SummedLegs : DenseLegs<std::uint64_t, std::int32_t, SkipsByPosition> {
    const LegSums<std::uint64_t>* sums;
};

}  // namespace ambling_heron
