#include "solver/fast/sorted_blocks.hpp"
#include "test_support.hpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace ambling_heron {
namespace {

// Every range of every size around the block sizes (one short of a power of two, one past it),
// with thresholds below, at, between and above the values, after values change from a random
// position on, as an accepted move changes them (which must forget the count before): the count
// a plain loop gives.
TEST(SortedBlocks, CountsWhatAPlainLoopCounts) {
    std::mt19937_64 rng(5);
    for (const std::size_t n : {0, 1, 15, 16, 17, 31, 32, 33, 64, 100, 129}) {
        SCOPED_TRACE("n " + std::to_string(n));
        SortedBlocks blocks;
        blocks.resize(n);
        std::vector<std::int32_t> values(n, 0);
        for (int round = 0; round < 4; ++round) {
            // Few distinct values half the time, so that thresholds meet runs of equal ones.
            std::uniform_int_distribution<std::int32_t> value(-1, round % 2 == 0 ? 3 : 1000);
            const std::size_t from =
                n == 0 ? 0
                       : std::uniform_int_distribution<std::size_t>(0, round == 0 ? 0 : n - 1)(rng);
            for (std::size_t k = from; k < n; ++k) {
                values[k] = value(rng);
                blocks.set(k, values[k]);
            }
            blocks.sort_from(from);
            // A second change before any count, from after or before the first.
            const std::size_t again = n == 0 ? 0 : rng() % n;
            for (std::size_t k = again; k < n; k += 2) {
                values[k] = value(rng);
                blocks.set(k, values[k]);
            }
            blocks.sort_from(again);
            if (n > SortedBlocks::leaf_size) {
                // One position past the last count of the round before, over changed values.
                ASSERT_EQ(blocks.count_at_least(0, n, 1), plain_count(values, 0, n, 1));
            }
            for (std::size_t k = 0; k < n; ++k) {
                ASSERT_EQ(blocks.value(k), values[k]);
            }
            // Ends in order for one start and threshold, as a scan asks (by one, which extends
            // the count before, and by more than a leaf, which counts afresh), then all the
            // thresholds at each end, which never meet the count before.
            for (std::size_t first = 0; first <= n; ++first) {
                for (const std::int64_t threshold : {-2, -1, 0, 1, 2, 3, 4, 500, 1001}) {
                    for (const std::size_t step : {std::size_t{1}, SortedBlocks::leaf_size + 1}) {
                        for (std::size_t end = first; end <= n; end += step) {
                            ASSERT_EQ(blocks.count_at_least(first, end, threshold),
                                      plain_count(values, first, end, threshold))
                                << first << ".." << end << " at least " << threshold;
                        }
                    }
                }
                for (std::size_t end = first; end <= n; ++end) {
                    for (const std::int64_t threshold : {-1, 0, 2, 500}) {
                        ASSERT_EQ(blocks.count_at_least(first, end, threshold),
                                  plain_count(values, first, end, threshold));
                    }
                }
            }
            if (n > SortedBlocks::leaf_size) {
                blocks.count_at_least(0, n - 1, 1);
            }
        }
    }
}

}  // namespace
}  // namespace ambling_heron
