#pragma once

#include "ragged_rows.hpp"

#include <cstddef>
#include <cstdint>

namespace ambling_heron {

// Rows of distances indexed [from][to], in the caller's unit. No shape is checked: a missing
// entry fails when it is read.
struct DistanceMatrix {
    RaggedRows<std::uint64_t> rows;

    std::size_t row_count() const { return rows.size(); }

    // The row index is checked first, then the entry.
    std::uint64_t distance(std::size_t from, std::size_t to) const { return rows.at(from, to); }
};

}  // namespace ambling_heron
