#pragma once

#include "penalties/time/time_output.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace ambling_heron {

using Route = std::vector<std::size_t>;

// An evaluated route.
struct Solution {
    Route route;
    std::optional<TimeReport> time_report;  // present exactly when the problem has time inputs
    // Length of the closed tour. A sum past 2^64 - 1 saturates there and sets distance_overflow,
    // so such a tour ranks after every tour that fits instead of wrapping around to look short.
    std::uint64_t distance = 0;
    bool distance_overflow = false;
};

}  // namespace ambling_heron
