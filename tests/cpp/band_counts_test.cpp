#include "solver/fast/band_counts.hpp"
#include "test_support.hpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace ambling_heron {
namespace {

// Limits below, at and past the number of bands (one not a power of two, one whose last band is
// partly past it), values changed from a random position on as an accepted move changes them:
// every range at every threshold from 0 to the limit lies within the bounds, and the bounds meet
// where the threshold starts a band and wherever bands are a second wide.
TEST(BandCounts, BoundWhatAPlainLoopCounts) {
    std::mt19937_64 rng(11);
    for (const std::int64_t limit : {1, 7, 64, 100, 32'400, 86'399}) {
        SCOPED_TRACE("limit " + std::to_string(limit));
        std::int64_t width = 1;
        while (width * static_cast<std::int64_t>(BandCounts::bands) < limit) {
            width *= 2;
        }
        for (const std::size_t n : {0, 1, 2, 40}) {
            BandCounts counts;
            counts.resize(n, limit);
            std::vector<std::int32_t> values(n, -1);
            for (int round = 0; round < 4; ++round) {
                std::uniform_int_distribution<std::int32_t> value(
                    -1, static_cast<std::int32_t>(limit - 1));
                const std::size_t from =
                    n == 0 || round == 0
                        ? 0
                        : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
                for (std::size_t k = from; k < n; ++k) {
                    values[k] = value(rng);
                }
                counts.count_from(from);
                // Until enough counts are asked, the bounds are the plain ones.
                for (std::size_t ask = 1; ask < BandCounts::asks_before_counting; ++ask) {
                    const auto [least, most] = counts.count_at_least(0, n, 0, values);
                    ASSERT_EQ(least, 0u);
                    ASSERT_EQ(most, n);
                }
                std::vector<std::int64_t> thresholds{0, 1, limit - 1, limit, width, width + 1};
                for (int t = 0; t < 20; ++t) {
                    thresholds.push_back(
                        std::uniform_int_distribution<std::int64_t>(0, limit)(rng));
                }
                for (std::size_t first = 0; first <= n; ++first) {
                    for (std::size_t end = first; end <= n; ++end) {
                        for (const std::int64_t threshold : thresholds) {
                            const std::size_t exact = plain_count(values, first, end, threshold);
                            const auto [least, most] =
                                counts.count_at_least(first, end, threshold, values);
                            ASSERT_LE(least, exact) << first << ".." << end << " at " << threshold;
                            ASSERT_GE(most, exact) << first << ".." << end << " at " << threshold;
                            if (threshold % width == 0) {
                                ASSERT_EQ(least, most)
                                    << first << ".." << end << " at " << threshold;
                            }
                        }
                    }
                }
            }
        }
    }
}

// The prefixes wrap at 2^16: a range of up to 2^16 - 1 positions across the wrap still has its
// count, and a longer one gets bounds that hold.
TEST(BandCounts, LongRangesKeepBoundsThatHold) {
    constexpr std::size_t n = std::size_t{1} << 17;
    BandCounts counts;
    counts.resize(n, 1000);
    std::vector<std::int32_t> values(n);
    for (std::size_t k = 0; k < n; ++k) {
        values[k] = k % 2 == 0 ? 999 : -1;
    }
    counts.count_from(0);
    for (std::size_t ask = 1; ask < BandCounts::asks_before_counting; ++ask) {
        counts.count_at_least(0, 1, 0, values);
    }
    // 992 starts a band (of 16): the bounds meet.
    const auto [least, most] = counts.count_at_least(1, 1 + UINT16_MAX, 992, values);
    EXPECT_EQ(least, UINT16_MAX / 2);
    EXPECT_EQ(most, UINT16_MAX / 2);
    const auto all = counts.count_at_least(0, n, 0, values);
    EXPECT_LE(all.least, n / 2);
    EXPECT_GE(all.most, n / 2);
}

}  // namespace
}  // namespace ambling_heron
