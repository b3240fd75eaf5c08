#include "solver/fast/band_counts.hpp"

#include <algorithm>
#include <cstdint>

namespace ambling_heron {

void BandCounts::resize(std::size_t n, std::int64_t limit) {
    shift_ = 0;
    while ((static_cast<std::int64_t>(bands) << shift_) < limit) {
        ++shift_;
    }
    prefixes_.assign((n + 1) * bands, 0);
    counted_ = 0;
}

void BandCounts::count_to(std::size_t end, const std::vector<std::int32_t>& values) const {
    for (std::size_t k = counted_; k < end; ++k) {
        // The value is at least the thresholds of its band and those below (none for -1). A
        // fixed-length loop without a branch, which the compiler turns into a few vector steps.
        const auto counted = static_cast<std::uint16_t>(
            values[k] < 0 ? 0 : std::min(bands, static_cast<std::size_t>(values[k] >> shift_) + 1));
        const std::uint16_t* before = prefixes_.data() + k * bands;
        std::uint16_t* after = prefixes_.data() + (k + 1) * bands;
        for (std::uint16_t b = 0; b < bands; ++b) {
            after[b] = static_cast<std::uint16_t>(before[b] + (b < counted ? 1 : 0));
        }
    }
    counted_ = end;
}

}  // namespace ambling_heron
