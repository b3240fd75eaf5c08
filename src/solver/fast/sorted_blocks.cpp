/*
 * Counts the values of a range that reach a threshold, using copies of the values sorted within
 * aligned power-of-two blocks. Sorting is put off: a count that needs whole blocks first brings
 * the stale ones up to date, smallest size first, since each larger size merges the one below. The
 * last count over a leaf or more is remembered, so that a range grown slightly costs only its new
 * positions.
 */
#include "solver/fast/sorted_blocks.hpp"

#include <algorithm>

namespace ambling_heron {

void SortedBlocks::resize(std::size_t n) {
    last_ = Count{};
    unsorted_from_ = n;
    values_.assign(n, 0);
    sorted_.clear();
    // With n = 100 this makes three levels, for blocks of 16, 32 and 64; below 16 values there are
    // none, and each count goes one by one.
    for (std::size_t level = leaf_level; (std::size_t{1} << level) <= n; ++level) {
        sorted_.emplace_back(n, 0);
    }
}

void SortedBlocks::sort_pending() const {
    const std::size_t from = unsorted_from_;
    const std::size_t n = values_.size();
    unsorted_from_ = n;
    for (std::size_t k = 0; k < sorted_.size(); ++k) {
        const std::size_t block = std::size_t{1} << (leaf_level + k);
        std::vector<std::int32_t>& level = sorted_[k];
        // Rounds down to the start of the block holding `from`: 37 gives 32 for blocks of 16 or
        // 32, and 0 for 64.
        for (std::size_t start = from / block * block; start + block <= n; start += block) {
            const auto out = level.begin() + static_cast<std::ptrdiff_t>(start);
            if (k == 0) {
                const auto in = values_.begin() + static_cast<std::ptrdiff_t>(start);
                std::copy(in, in + static_cast<std::ptrdiff_t>(block), out);
                std::sort(out, out + static_cast<std::ptrdiff_t>(block));
            } else {
                // The two halves are sorted blocks one size down.
                const auto in = sorted_[k - 1].begin() + static_cast<std::ptrdiff_t>(start);
                const auto half = static_cast<std::ptrdiff_t>(block / 2);
                std::merge(in, in + half, in + half, in + 2 * half, out);
            }
        }
    }
}

std::size_t
SortedBlocks::count_at_least(std::size_t first, std::size_t end, std::int64_t threshold) const {
    std::size_t count = 0;
    const auto one_by_one = [&](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to; ++k) {
            count += values_[k] >= threshold ? 1 : 0;
        }
    };
    if (end - first < leaf_size) {
        one_by_one(first, end);
        return count;
    }
    if (first == last_.first && threshold == last_.threshold && last_.end != 0 &&
        end >= last_.end && end - last_.end < leaf_size) {
        count = last_.count;
        one_by_one(last_.end, end);
        last_.end = end;
        last_.count = count;
        return count;
    }
    const std::size_t low = (first + leaf_size - 1) / leaf_size;  // in blocks of leaf_size
    const std::size_t high = end / leaf_size;
    // A range of a leaf or more may still hold no whole block: 5..29 gives low = high = 1.
    if (low >= high) {
        one_by_one(first, end);
        last_ = Count{first, end, threshold, count};
        return count;
    }
    if (unsorted_from_ < values_.size()) {
        sort_pending();
    }
    one_by_one(first, low * leaf_size);
    one_by_one(high * leaf_size, end);
    // A block's values at least the threshold, from those below it, found by halving its
    // power-of-two length without a branch (a halving search with branches mispredicts half its
    // steps).
    const auto in_block = [&](std::size_t k, std::size_t block) {
        const std::size_t length = std::size_t{1} << (leaf_level + k);
        const std::int32_t* base = sorted_[k].data() + block * length;
        // The halves of 16 are 8, 4, 2 and 1, at most 15 in all, so base stays within the block
        // and the last comparison settles the value it ends on.
        for (std::size_t half = length / 2; half > 0; half /= 2) {
            base += base[half - 1] < threshold ? half : 0;
        }
        const std::size_t below =
            static_cast<std::size_t>(base - (sorted_[k].data() + block * length)) +
            (*base < threshold ? 1 : 0);
        return length - below;
    };
    // What is left is blocks lo..hi-1 of the current size; a block of the next size holds two.
    for (std::size_t k = 0, lo = low, hi = high; lo < hi; ++k, lo /= 2, hi /= 2) {
        if (lo % 2 == 1) {
            count += in_block(k, lo++);
        }
        if (hi % 2 == 1) {
            count += in_block(k, --hi);
        }
    }
    last_ = Count{first, end, threshold, count};
    return count;
}

}  // namespace ambling_heron
