#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ambling_heron {

// Values at positions 0..n-1, each -1 or in [0, limit), and for a range of them bounds on how
// many are at least a threshold in [0, limit], in O(1): prefix counts of the values at least
// each of `bands` evenly spaced thresholds, between two of which any threshold lies. The bounds
// meet where the threshold is one of those (always when limit <= bands); SortedBlocks counts
// exactly where they do not. The prefixes are kept modulo 2^16, which halves what an accepted
// move rewrites: a range shorter than that has its count as their difference, and a longer one
// (never in a matrix that fits in memory) gets the bounds 0 and its length. Memory:
// (n + 1) * bands two-byte counts.
class BandCounts {
public:
    static constexpr std::size_t bands = 64;
    static constexpr std::size_t asks_before_counting = 32;

    // Room for n values; `limit` positive. The values are the caller's (a SortedBlocks' own,
    // say): every count passes them, and after they change from a position on, count_from
    // must run before the next count.
    void resize(std::size_t n, std::int64_t limit);

    // Forgets the prefixes that hold a position from `from` on; a count counts them again as
    // far as it needs them.
    void count_from(std::size_t from) {
        if (from < counted_) {
            counted_ = from;
            unbuilt_asks_ = 0;
        }
    }

    struct Bounds {
        std::size_t least;
        std::size_t most;
    };
    // Of the values at positions first..end-1, at least `least` and at most `most` are at least
    // `threshold`.
    Bounds count_at_least(std::size_t first,
                          std::size_t end,
                          std::int64_t threshold,
                          const std::vector<std::int32_t>& values) const {
        if (end - first > UINT16_MAX) {
            return Bounds{0, end - first};
        }
        if (end > counted_) {
            // Counting the prefixes again costs as much as a few dozen counts: until as many
            // have been asked since they were forgotten, the bounds are the plain ones (0 and
            // the range's length), which leave the count to SortedBlocks. Where counts are rare
            // the bands are then seldom counted at all.
            if (++unbuilt_asks_ < asks_before_counting) {
                return Bounds{0, end - first};
            }
            count_to(end, values);
        }
        // Band b counts the values at least b << shift_; past the last band none are.
        const auto up =
            static_cast<std::size_t>((threshold + (std::int64_t{1} << shift_) - 1) >> shift_);
        const auto down = static_cast<std::size_t>(threshold >> shift_);
        return Bounds{in_band(first, end, up), in_band(first, end, down)};
    }

private:
    void count_to(std::size_t end, const std::vector<std::int32_t>& values) const;
    std::size_t in_band(std::size_t first, std::size_t end, std::size_t band) const {
        return band < bands ? static_cast<std::uint16_t>(prefixes_[end * bands + band] -
                                                         prefixes_[first * bands + band])
                            : 0;
    }

    // Bands 2^shift_ wide: the least power of two that `bands` of cover the limit.
    int shift_ = 0;
    // [k * bands + b]: how many of the values before position k are at least b << shift_,
    // modulo 2^16, for k up to counted_. Mutable, as SortedBlocks' last count is, for the same
    // reasons: counting them later changes no answer, only when the work is done (an accepted
    // move's scans may never ask about the positions it changed, and counts ask one end at a
    // time), and no thread shares a search's counts.
    mutable std::vector<std::uint16_t> prefixes_;
    mutable std::size_t counted_ = 0;
    mutable std::size_t unbuilt_asks_ = 0;  // counts asked since the prefixes were forgotten
};

}  // namespace ambling_heron
