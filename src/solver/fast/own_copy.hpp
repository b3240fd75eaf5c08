#pragma once

#include "solver/fast/dense_legs.hpp"
#include "solver/fast/least_legs.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace ambling_heron {

// A matrix's first n columns (row(a)[b]: the leg a -> b) as a dense copy in Entry with its least
// legs, as DenseCopy::make and LeastLegs::of give them, and its largest entry, in one pass over
// the caller's rows: `band` rows at a time are narrowed, then written transposed while they are
// in cache, each column's part as one contiguous run. None, at the first row with an entry that
// does not fit an Entry, for n < 2.
template <class Entry>
struct NarrowedCopy {
    DenseCopy<Entry> copy;
    LeastLegs least;
    std::uint64_t largest = 0;

    template <class Row>
    static std::optional<NarrowedCopy> make(std::size_t n, Row row) {
        if (n < 2) {
            return std::nullopt;
        }
        constexpr std::size_t band = 64;
        NarrowedCopy made;
        DenseCopy<Entry>& copy = made.copy;
        copy.n = n;
        copy.rows.resize(n * n);
        copy.columns.resize(n * n);
        std::vector<Entry> least_in(n, std::numeric_limits<Entry>::max());
        made.least.out.resize(n);
        Entry largest = 0;
        for (std::size_t a0 = 0; a0 < n; a0 += band) {
            const std::size_t a1 = std::min(n, a0 + band);
            for (std::size_t a = a0; a < a1; ++a) {
                if (!narrow(row(a), copy.rows.data() + a * n, n)) {
                    return std::nullopt;
                }
                const Entry* legs = copy.rows.data() + a * n;
                // The diagonal's entry left out of the least legs, counted in the largest.
                Entry out = std::numeric_limits<Entry>::max();
                const auto off_diagonal = [&](std::size_t first, std::size_t end) {
                    for (std::size_t b = first; b < end; ++b) {
                        out = std::min(out, legs[b]);
                        least_in[b] = std::min(least_in[b], legs[b]);
                        largest = std::max(largest, legs[b]);
                    }
                };
                off_diagonal(0, a);
                off_diagonal(a + 1, n);
                largest = std::max(largest, legs[a]);
                made.least.out[a] = out;
            }
            for (std::size_t b = 0; b < n; ++b) {
                Entry* column = copy.columns.data() + b * n;
                for (std::size_t a = a0; a < a1; ++a) {
                    column[a] = copy.rows[a * n + b];
                }
            }
        }
        made.least.in.assign(least_in.begin(), least_in.end());
        made.largest = largest;
        return made;
    }

private:
    // Whether every entry of the row fits an Entry, ored together so that the loop is one.
    static bool narrow(const std::uint64_t* from, Entry* to, std::size_t n) {
        std::uint64_t bits = 0;
        for (std::size_t b = 0; b < n; ++b) {
            bits |= from[b];
            to[b] = static_cast<Entry>(from[b]);
        }
        return bits <= std::numeric_limits<Entry>::max();
    }
};

// The largest of a matrix's first n columns.
template <class Row>
std::uint64_t largest_entry(std::size_t n, Row row) {
    std::uint64_t largest = 0;
    for (std::size_t a = 0; a < n; ++a) {
        largest = std::max(largest, *std::max_element(row(a), row(a) + n));
    }
    return largest;
}

// The tour length's own copy of a matrix's first n columns (DenseDistances) with its least legs
// and the largest entry, which the tour length's exactness takes: where every entry fits 16 bits,
// from NarrowedCopy's one pass; else the largest first, then the copy in the width it fits, none
// where n times the largest passes 2^64 - 1 (no tour's length is then exact).
struct OwnCopy {
    std::uint64_t largest = 0;
    DenseDistances copies;
    LeastLegs least;

    template <class Row>
    static OwnCopy make(std::size_t n, Row row) {
        OwnCopy own;
        if (auto narrowed = NarrowedCopy<std::uint16_t>::make(n, row)) {
            own.largest = narrowed->largest;
            own.copies.copy16 = std::move(narrowed->copy);
            own.least = std::move(narrowed->least);
            return own;
        }
        own.largest = largest_entry(n, row);
        std::uint64_t bound = 0;
        if (__builtin_mul_overflow(own.largest, n, &bound)) {
            return own;
        }
        own.copies = DenseDistances::make(
            n, own.largest, bound, [&](std::size_t a, std::size_t b) { return row(a)[b]; });
        if (!own.copies.empty()) {
            own.least = own.copies.visit([](const auto& copy) { return LeastLegs::of(copy); });
        }
        return own;
    }
};

}  // namespace ambling_heron
