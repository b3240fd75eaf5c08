#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ambling_heron {

// Values at positions 0..n-1 and, for a range of them, how many are at least a threshold: every
// aligned block of 2^k positions (2^k from leaf_size up to n) is also kept sorted, so that a
// range is at most two blocks of each size, each counted by a halving search, plus fewer than
// leaf_size positions at either end, counted one by one: O(log^2 n) a count. Memory: n values
// per block size, so O(n log n) in all.
class SortedBlocks {
public:
    static constexpr std::size_t leaf_level = 4;
    static constexpr std::size_t leaf_size = std::size_t{1} << leaf_level;

    // Room for n values, all zero and sorted.
    void resize(std::size_t n);
    std::size_t size() const { return values_.size(); }

    // The value at position k; after setting values, sort_from must run before the next count.
    void set(std::size_t k, std::int32_t value) { values_[k] = value; }
    std::int32_t value(std::size_t k) const { return values_[k]; }
    const std::vector<std::int32_t>& values() const { return values_; }
    // Every block that holds a position from `from` on is sorted again before the next count that
    // reads blocks: where values change at every accepted move and few counts read blocks in
    // between, most sorts would never be read.
    void sort_from(std::size_t from) {
        last_ = Count{};
        unsorted_from_ = std::min(unsorted_from_, from);
    }

    // How many of the values at positions first..end-1 are at least `threshold`. A count with
    // the start and threshold of the one before over a range up to a leaf longer extends that
    // one position by position: scans ask so, one end at a time.
    std::size_t count_at_least(std::size_t first, std::size_t end, std::int64_t threshold) const;

private:
    std::vector<std::int32_t> values_;
    // sorted_[k - leaf_level]: the values with every block of 2^k positions sorted in place;
    // a last block shorter than 2^k is never counted and left as it is. Mutable, as the blocks
    // are sorted when a count first reads them (see unsorted_from_).
    mutable std::vector<std::vector<std::int32_t>> sorted_;
    // The last count over a range of at least a leaf (none when end is 0). Mutable because it
    // changes no answer, only its cost: a count is a query of values that only set, resize and
    // sort_from change (and those forget it), and the scans that ask counts one end at a time
    // hold the blocks by const reference from one candidate to the next, with nothing else of
    // theirs that outlives a candidate to keep it in. Not shared across threads: each search
    // owns its blocks.
    struct Count {
        std::size_t first = 0;
        std::size_t end = 0;
        std::int64_t threshold = 0;
        std::size_t count = 0;
    };
    mutable Count last_;
    // Blocks holding a position from here on are not sorted yet (n: none). Mutable for the same
    // reasons as last_: sorting them when a count needs them changes no answer.
    mutable std::size_t unsorted_from_ = 0;
    void sort_pending() const;
};

}  // namespace ambling_heron
