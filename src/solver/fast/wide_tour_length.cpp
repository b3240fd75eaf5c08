/*
 * Computes tour lengths in 128 bits and compares them by rank, to find moves that shorten the
 * current route. make checks the matrix and transposes it once; refresh then brings the leg sums
 * and the skipping legs in line with the route, and candidate_rank and first_shorter read both
 * through a Legs view built for the call. The first refresh must cover the whole route, since make
 * leaves the skipping legs at zero, and another must follow each change of the route before
 * lengths are asked for again.
 */
#include "solver/fast/wide_tour_length.hpp"

#include "solver/fast/dense_legs.hpp"

#include <type_traits>

namespace ambling_heron {

// The legs a move adds, as moved_total reads them (see RowLegs), from where a scan over j finds
// them in few rows.
struct WideTourLength::Legs {
    const RaggedRows<std::uint64_t>& rows;  // the caller's: rows[a][b], a -> b
    const std::uint64_t* columns;           // [b * n + a]: the same
    std::size_t n;
    const std::array<std::vector<std::uint64_t>, largest_rotation>& skips;

    // Widened before any sum, since two entries near 2^64 would wrap in 64 bits.
    WideTotal from(std::size_t a, std::size_t b) const { return rows[a][b]; }
    WideTotal into(std::size_t a, std::size_t b) const { return columns[b * n + a]; }
    // k counts from 1: skip(2, 3) reads skips[1][3], the leg r[3] -> r[6].
    WideTotal skip(std::size_t k, std::size_t p) const { return skips[k - 1][p]; }
};

std::optional<WideTourLength> WideTourLength::make(const DistanceMatrix& matrix) {
    const std::size_t n = matrix.row_count();
    if (n == 0) {
        return std::nullopt;
    }
    // Must come before the transposed copy, which reads the first n entries of every row; longer
    // rows pass, their further entries unread.
    for (std::size_t a = 0; a < n; ++a) {
        if (matrix.rows.row_size(a) < n) {
            return std::nullopt;
        }
    }
    WideTourLength length;
    length.n_ = n;
    length.legs_.resize(n);
    length.columns_ = DenseCopy<std::uint64_t>::transposed(
        n, [&](std::size_t a, std::size_t b) { return matrix.rows[a][b]; });
    for (auto& skips : length.skips_) {
        skips.resize(n);
    }
    return length;
}

void WideTourLength::refresh(const DistanceMatrix& matrix,
                             const Route& r,
                             std::size_t from,
                             std::size_t to) {
    legs_.refresh(
        r, from, to, [&](std::size_t a, std::size_t b) -> WideTotal { return matrix.rows[a][b]; });
    for (std::size_t k = 1; k <= largest_rotation; ++k) {
        // A leg changes when either end does, so p starts k + 1 before `from`: with from = 5 and k
        // = 2 at p = 2, the leg r[2] -> r[5]. For from <= k the unsigned difference would wrap,
        // hence 0.
        for (std::size_t p = from > k ? from - k - 1 : 0; p + k + 1 < n_ && p <= to; ++p) {
            skips_[k - 1][p] = matrix.rows[r[p]][r[p + k + 1]];
        }
    }
}

WideTotal WideTourLength::current_rank(const DistanceMatrix& matrix, const Route& r) const {
    return rank(legs_.forward[n_ - 1] + matrix.rows[r[n_ - 1]][r[0]]);
}

WideTotal WideTourLength::candidate_rank(const DistanceMatrix& matrix,
                                         const Route& r,
                                         const Candidate& candidate) const {
    const Legs legs{matrix.rows, columns_.data(), n_, skips_};
    // Left unranked: from 2^64 + 5, a move that saves 10 gives 2^64 - 5, which a saturated start
    // would put at 2^64 - 10.
    const WideTotal length = legs_.forward[n_ - 1] + legs.from(r[n_ - 1], r[0]);
    return rank(
        moved_total<WideTotal>(length, legs_, legs, r, candidate.move, candidate.i, candidate.j));
}

std::size_t WideTourLength::first_shorter(const DistanceMatrix& matrix,
                                          const Route& r,
                                          LocalMove move,
                                          std::size_t i,
                                          std::size_t from,
                                          std::size_t to) const {
    const Legs legs{matrix.rows, columns_.data(), n_, skips_};
    const WideTotal length = legs_.forward[n_ - 1] + legs.from(r[n_ - 1], r[0]);
    const WideTotal current = rank(length);
    // One loop per kind of move, so that each is compiled for its own legs.
    const auto scan = [&](auto kind) {
        const LocalMove fixed{decltype(kind)::value, move.amount};
        for (std::size_t j = from; j < to; ++j) {
            // Strictly less, so ties are passed over: while current is past 2^64 - 1, only a
            // candidate that fits in 64 bits is taken.
            if (rank(moved_total<WideTotal>(length, legs_, legs, r, fixed, i, j)) < current) {
                return j;
            }
        }
        return to;
    };
    using Kind = LocalMove::Kind;
    switch (move.kind) {
    case Kind::reverse:
        return scan(std::integral_constant<Kind, Kind::reverse>{});
    case Kind::swap:
        return scan(std::integral_constant<Kind, Kind::swap>{});
    case Kind::rotate_left:
        return scan(std::integral_constant<Kind, Kind::rotate_left>{});
    case Kind::rotate_right:
        return scan(std::integral_constant<Kind, Kind::rotate_right>{});
    }
    return to;
}

}  // namespace ambling_heron
