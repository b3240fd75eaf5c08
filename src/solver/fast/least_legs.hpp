#pragma once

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

}  // namespace ambling_heron
