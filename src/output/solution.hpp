#pragma once

#include "penalties/time/time_output.hpp"
#include "route.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace ambling_heron {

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
