/*
 * Tidies the two buffers in place of fresh allocations: one pass closes the gaps between kept
 * lists, the other orders the pairs and removes repeats.
 */
#include "solver/fast/swap_partners.hpp"

namespace ambling_heron {

void SwapPartners::compact() {
    // Whatever partners_ held is lost, so this must run before the pairs are written.
    partners_.clear();
    for (std::size_t y = 0; y < fitting_from_.size(); ++y) {
        const auto first = fitting_.begin() + fitting_from_[y];
        fitting_from_[y] = static_cast<std::uint32_t>(partners_.size());
        partners_.insert(partners_.end(), first, first + fitting_size_[y]);
    }
    fitting_.swap(partners_);
}

void SwapPartners::sort_pairs(std::size_t n) {
    const std::size_t rows = n - first_row_;
    std::size_t kept = 0;
    for (std::size_t k = 0; k < rows; ++k) {
        const auto first = partners_.begin() + offsets_[k];
        const auto last = partners_.begin() + offsets_[k + 1];
        std::sort(first, last);
        const auto unique_end = std::unique(first, last);
        // Row k + 1 still reads its old start. Rows {5, 3, 3} and {7} become 3, 5, 7 with offsets
        // 0, 2, 3.
        offsets_[k] = static_cast<std::uint32_t>(kept);
        kept = static_cast<std::size_t>(
            std::copy(first, unique_end, partners_.begin() + static_cast<std::ptrdiff_t>(kept)) -
            partners_.begin());
    }
    offsets_[rows] = static_cast<std::uint32_t>(kept);
    partners_.resize(kept);
}

}  // namespace ambling_heron
