#include "solver/fast/swap_partners.hpp"

namespace ambling_heron {

void SwapPartners::sort_pairs(std::size_t n) {
    // Sorted by i, then j, each pair once: a counting sort by row, then each row's own sort.
    const std::size_t rows = n - first_row_;
    offsets_.assign(rows + 1, 0);
    for (const std::uint64_t pair : pairs_) {
        ++offsets_[(pair >> 32) - first_row_ + 1];
    }
    for (std::size_t k = 0; k < rows; ++k) {
        offsets_[k + 1] += offsets_[k];
    }
    partners_.resize(pairs_.size());
    next_.assign(offsets_.begin(), offsets_.end() - 1);
    for (const std::uint64_t pair : pairs_) {
        partners_[next_[(pair >> 32) - first_row_]++] = static_cast<std::uint32_t>(pair);
    }
    std::size_t kept = 0;
    for (std::size_t k = 0; k < rows; ++k) {
        const auto first = partners_.begin() + offsets_[k];
        const auto last = partners_.begin() + offsets_[k + 1];
        std::sort(first, last);
        const auto unique_end = std::unique(first, last);
        offsets_[k] = static_cast<std::uint32_t>(kept);
        kept = static_cast<std::size_t>(
            std::copy(first, unique_end, partners_.begin() + static_cast<std::ptrdiff_t>(kept)) -
            partners_.begin());
    }
    offsets_[rows] = static_cast<std::uint32_t>(kept);
    partners_.resize(kept);
}

}  // namespace ambling_heron
