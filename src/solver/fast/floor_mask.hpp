#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// A distance scan's pass over one block of 32 floors (TourLength::floor_block) that its least
// floor did not pass over: the candidates whose floor lets them through, judged in order.
namespace ambling_heron {

// Which of the block's candidates their floor lets through: bit t where own + floors[t] < 0.
// With SSE2 two sums at a time, their signs read at once (a sum never overflows: floors are at
// most TourLength's no_floor, and own is a few tours' lengths).
inline std::uint32_t let_through(const std::int64_t* floors, std::int64_t own) {
    std::uint32_t through = 0;
#if defined(__SSE2__)
    const __m128i add = _mm_set1_epi64x(own);
    for (unsigned t = 0; t < 32; t += 2) {
        const __m128i sums =
            _mm_add_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(floors + t)), add);
        through |= static_cast<std::uint32_t>(_mm_movemask_pd(_mm_castsi128_pd(sums))) << t;
    }
#else
    for (unsigned t = 0; t < 32; ++t) {
        through |= static_cast<std::uint32_t>(own + floors[t] < 0) << t;
    }
#endif
    return through;
}

// The first j in [from, end), inside one block of 32 positions, whose floor lets it through and
// that `takes`, or `end`. Masked: the block's floors in one mask, then its set bits in order (on
// distances, descents from kicked optima of 1,000 and 2,000 random locations 1.15-1.25 times
// faster than asking each floor in turn); else each floor in turn, as the travel's scans ask
// them, which the order of windows often stops a few candidates into a block (on masks,
// descents from kicked optima of wide windows at 400 ran 2-4 % slower).
template <bool Masked, class Takes>
[[gnu::always_inline]] inline std::size_t first_let_through(
    const std::int64_t* floors, std::size_t from, std::size_t end, std::int64_t own, Takes takes) {
    if constexpr (Masked) {
        const std::size_t start = from / 32 * 32;
        const std::size_t last = end - start;  // bits from - start .. last - 1
        const std::uint32_t below_end = last == 32 ? ~std::uint32_t{0} : (1U << last) - 1;
        for (std::uint32_t through =
                 let_through(floors + start, own) & below_end & ~((1U << (from - start)) - 1);
             through != 0;
             through &= through - 1) {
            const std::size_t j = start + static_cast<std::size_t>(std::countr_zero(through));
            if (takes(j)) {
                return j;
            }
        }
    } else {
        for (std::size_t j = from; j < end; ++j) {
            if (own + floors[j] < 0 && takes(j)) {
                return j;
            }
        }
    }
    return end;
}

}  // namespace ambling_heron
