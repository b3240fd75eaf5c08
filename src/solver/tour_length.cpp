#include "solver/tour_length.hpp"

#include <algorithm>
#include <type_traits>

namespace ambling_heron {
namespace {

// The same legs where a scan finds them in few compact rows: legs from a fixed location in the
// dense copy; legs into a fixed location, which the caller's matrix holds in a new row at every
// j, in one row of the transposed copy; legs that skip k positions of current, whose both ends
// move with j, from their arrays.
template <class Entry>
struct DenseLegs {
    const Entry* from_rows;  // [a * n + b]: the leg a -> b
    const Entry* into_rows;  // [b * n + a]: the same
    std::size_t n;
    const std::array<std::vector<std::uint64_t>, 3>& skips;

    std::uint64_t from(std::size_t a, std::size_t b) const { return from_rows[a * n + b]; }
    std::uint64_t into(std::size_t a, std::size_t b) const { return into_rows[b * n + a]; }
    std::uint64_t skip(std::size_t k, std::size_t p) const { return skips[k - 1][p]; }
};

// The legs `leg(a, b)` between the first n locations as rows of one block of the given width:
// [a * n + b] holds the leg a -> b.
template <class Entry, class Leg>
std::vector<Entry> compact(std::size_t n, Leg leg) {
    std::vector<Entry> entries(n * n);
    for (std::size_t a = 0; a < n; ++a) {
        for (std::size_t b = 0; b < n; ++b) {
            entries[a * n + b] = static_cast<Entry>(leg(a, b));
        }
    }
    return entries;
}

// The same, transposed: [b * n + a] holds the leg a -> b. Copied in tiles, so that neither side
// is walked across rows one entry at a time.
template <class Entry, class Leg>
std::vector<Entry> transposed(std::size_t n, Leg leg) {
    constexpr std::size_t tile = 64;
    std::vector<Entry> entries(n * n);
    for (std::size_t a0 = 0; a0 < n; a0 += tile) {
        for (std::size_t b0 = 0; b0 < n; b0 += tile) {
            for (std::size_t a = a0; a < std::min(a0 + tile, n); ++a) {
                for (std::size_t b = b0; b < std::min(b0 + tile, n); ++b) {
                    entries[b * n + a] = static_cast<Entry>(leg(a, b));
                }
            }
        }
    }
    return entries;
}

}  // namespace

template <class Visit>
auto TourLength::with_dense_legs(Visit visit) const {
    if (!into16_.empty()) {
        return visit(DenseLegs<std::uint16_t>{from16_.data(), into16_.data(), n_, skips_});
    }
    if (!into32_.empty()) {
        return visit(DenseLegs<std::uint32_t>{from32_.data(), into32_.data(), n_, skips_});
    }
    return visit(DenseLegs<std::uint64_t>{from64_.data(), into64_.data(), n_, skips_});
}

std::optional<TourLength> TourLength::make(const DistanceMatrix& matrix, bool copies) {
    const std::size_t n = matrix.row_count();
    if (n == 0) {
        return std::nullopt;
    }
    std::uint64_t largest = 0;
    for (const auto& row : matrix.rows) {
        if (row.size() < n) {
            return std::nullopt;
        }
        largest = std::max(largest, *std::max_element(row.begin(), row.begin() + n));
    }
    return build(n,
                 largest,
                 copies ? Copies::own : Copies::none,
                 [&](std::size_t a, std::size_t b) -> std::uint64_t { return matrix.rows[a][b]; });
}

std::optional<TourLength> TourLength::make_over(std::size_t n, const DenseView& legs) {
    if (n == 0) {
        return std::nullopt;
    }
    const auto leg = [&](std::size_t a, std::size_t b) {
        return static_cast<std::uint64_t>(legs.rows[a * n + b]);
    };
    std::uint64_t largest = 0;
    for (std::size_t k = 0; k < n * n; ++k) {
        if (legs.rows[k] < 0) {
            return std::nullopt;
        }
        largest = std::max(largest, static_cast<std::uint64_t>(legs.rows[k]));
    }
    return build(n, largest, Copies::callers, leg);
}

template <class Leg>
std::optional<TourLength>
TourLength::build(std::size_t n, std::uint64_t largest, Copies copies, Leg leg) {
    TourLength length;
    length.n_ = n;
    std::uint64_t bound = 0;
    length.exact_ = !__builtin_mul_overflow(largest, n, &bound);
    length.legs_.resize(n);
    if (copies == Copies::none || !length.exact_) {
        return length;
    }
    if (copies == Copies::own) {
        if (largest <= UINT16_MAX) {
            length.from16_ = compact<std::uint16_t>(n, leg);
            length.into16_ = transposed<std::uint16_t>(n, leg);
        } else if (largest <= UINT32_MAX) {
            length.from32_ = compact<std::uint32_t>(n, leg);
            length.into32_ = transposed<std::uint32_t>(n, leg);
        } else if (bound < std::uint64_t{1} << 61) {
            length.from64_ = compact<std::uint64_t>(n, leg);
            length.into64_ = transposed<std::uint64_t>(n, leg);
        }
        length.dense_ =
            !length.into16_.empty() || !length.into32_.empty() || !length.into64_.empty();
        if (!length.dense_) {
            return length;
        }
    }
    for (std::size_t k = 1; k <= 3; ++k) {
        length.skips_[k - 1].resize(n);
    }
    length.least_out_.assign(n, n > 1 ? INT64_MAX : 0);
    length.least_in_.assign(n, n > 1 ? INT64_MAX : 0);
    for (std::size_t a = 0; a < n; ++a) {
        for (std::size_t b = 0; b < n; ++b) {
            if (a != b) {
                const auto entry = static_cast<std::int64_t>(leg(a, b));
                length.least_out_[a] = std::min(length.least_out_[a], entry);
                length.least_in_[b] = std::min(length.least_in_[b], entry);
            }
        }
    }
    const std::size_t blocks = (n + floor_block - 1) / floor_block;
    for (std::size_t kind = 0; kind < floor_kinds; ++kind) {
        length.floors_[kind].resize(blocks * floor_block, no_floor);
        length.block_floors_[kind].resize(blocks);
    }
    return length;
}

void TourLength::refresh(const DistanceMatrix& matrix,
                         const Route& r,
                         std::size_t from,
                         std::size_t to) {
    if (dense()) {
        // The compact copy holds the same legs in a fraction of the memory.
        with_dense_legs([&](const auto& legs) { refresh_legs(legs, r, from, to); });
        return;
    }
    legs_.refresh(r, from, to, [&](std::size_t a, std::size_t b) { return matrix.rows[a][b]; });
}

void TourLength::refresh_over(const DenseView& view,
                              const Route& r,
                              std::size_t from,
                              std::size_t to) {
    refresh_legs(DenseLegs<std::int32_t>{view.rows, view.columns, n_, skips_}, r, from, to);
}

template <class Legs>
void TourLength::refresh_legs(const Legs& legs, const Route& r, std::size_t from, std::size_t to) {
    legs_.refresh(r, from, to, [&](std::size_t a, std::size_t b) { return legs.from(a, b); });
    for (std::size_t k = 1; k <= 3; ++k) {
        for (std::size_t p = from > k ? from - k - 1 : 0; p + k + 1 < n_ && p <= to; ++p) {
            skips_[k - 1][p] = legs.from(r[p], r[p + k + 1]);
        }
    }
    // A floor at j reads current's positions j - 3 .. j + 1 and the sums up to j + 1.
    const std::size_t stale = (from > 0 ? from - 1 : 0) / floor_block;
    for (std::size_t& made : floors_made_) {
        made = std::min(made, stale);
    }
}

std::uint64_t TourLength::candidate_distance(const DistanceMatrix& matrix,
                                             const Route& r,
                                             const Candidate& candidate) const {
    const auto& rows = matrix.rows;
    const std::uint64_t total = legs_.forward[n_ - 1] + rows[r[n_ - 1]][r[0]];
    const auto moved = [&](const auto& legs) {
        return moved_total<std::uint64_t>(
            total, legs_, legs, r, candidate.move, candidate.i, candidate.j);
    };
    if (dense()) {
        return with_dense_legs(moved);
    }
    const auto leg = [&](std::size_t a, std::size_t b) { return rows[a][b]; };
    return moved(RowLegs<std::uint64_t, decltype(leg)>{leg, r});
}

// The parts of the change at (i, j) that depend on j alone, with each leg between i's locations
// and j's at its least (see floor_block); derived from moved_total for the pairs a floor covers:
// j + 1 < n, and a segment long enough that the move's legs are its generic ones. Rotations
// to the left by 1, 2 and 3 share their floors, so a floor may not depend on the amount.
template <class Legs>
std::int64_t
TourLength::floor_at(const Legs& legs, const Route& r, LocalMove move, std::size_t j) const {
    if (j + 1 >= n_ || (move.kind == LocalMove::Kind::rotate_right && j < move.amount)) {
        return no_floor;
    }
    const std::int64_t out_of_j = least_out_[r[j]] - forward_legs(j, j + 1);  // j -> j + 1 replaced
    switch (move.kind) {
    case LocalMove::Kind::reverse:
        // Legs before -> r[j] and r[i] -> r[j + 1]; the inside reversed up to j.
        return least_in_[r[j]] + least_in_[r[j + 1]] - forward_legs(j, j + 1) +
               (static_cast<std::int64_t>(legs_.backward[j]) -
                static_cast<std::int64_t>(legs_.forward[j]));
    case LocalMove::Kind::rotate_left:
        // Legs r[j] -> r[i] and r[i + k - 1] -> r[j + 1].
        return out_of_j + least_in_[r[j + 1]];
    case LocalMove::Kind::rotate_right: {
        // Legs r[j] -> r[i] and before -> r[j - k + 1]; r[j - k] -> r[j + 1] skips k.
        const std::size_t k = move.amount;
        return out_of_j + least_in_[r[j - k + 1]] + static_cast<std::int64_t>(legs.skip(k, j - k)) -
               forward_legs(j - k, j - k + 1);
    }
    case LocalMove::Kind::swap:
        break;  // none (see floor_block)
    }
    return no_floor;
}

template <class Legs>
std::int64_t TourLength::block_floor(
    const Legs& legs, const Route& r, LocalMove move, std::size_t kind, std::size_t block) {
    if (block < floors_made_[kind]) {
        return block_floors_[kind][block];
    }
    std::int64_t* floors = floors_[kind].data();
    for (std::size_t& b = floors_made_[kind]; b <= block; ++b) {
        std::int64_t least = no_floor;
        for (std::size_t j = b * floor_block; j < std::min(n_, (b + 1) * floor_block); ++j) {
            floors[j] = floor_at(legs, r, move, j);
            least = std::min(least, floors[j]);
        }
        block_floors_[kind][b] = least;
    }
    return block_floors_[kind][block];
}

// The rest of the change at (i, j): the legs that involve i's side alone.
template <class Legs>
std::int64_t
TourLength::own_change(const Legs& legs, const Route& r, LocalMove move, std::size_t i) const {
    const std::size_t before = i == 0 ? n_ - 1 : i - 1;
    const auto leg = [&](std::size_t a, std::size_t b) {
        return static_cast<std::int64_t>(legs.from(r[a], r[b]));
    };
    switch (move.kind) {
    case LocalMove::Kind::reverse:
        return (static_cast<std::int64_t>(legs_.forward[i]) -
                static_cast<std::int64_t>(legs_.backward[i])) -
               leg(before, i);
    case LocalMove::Kind::rotate_left: {
        const std::size_t k = move.amount;
        return leg(before, i + k) - leg(before, i) - forward_legs(i + k - 1, i + k);
    }
    case LocalMove::Kind::rotate_right:
        return -leg(before, i);
    case LocalMove::Kind::swap:
        break;
    }
    return 0;
}

template <class Legs, class Second>
std::size_t TourLength::scan(const Legs& legs,
                             const Route& r,
                             std::uint64_t distance,
                             LocalMove move,
                             std::size_t i,
                             std::size_t from,
                             std::size_t to,
                             const Second& judge) {
    const std::uint64_t total = legs_.forward[n_ - 1] + legs.from(r[n_ - 1], r[0]);
    // How far below current's tour a candidate's must stay: none on distances, where `distance`
    // is current's, and one second for travel that may tie. A bound at or above it rules out.
    std::int64_t slack = 0;
    if constexpr (!std::is_same_v<Second, TakesAll>) {
        slack = static_cast<std::int64_t>(distance - total);
    }
    // One loop per kind of move, so that each is compiled for its own legs. Where the floors
    // cover the pairs, blocks whose least floor shows no improving candidate are passed over,
    // and in the others only the candidates whose own floor allows it are judged: in order, so
    // the first improving j is the one judging each candidate finds.
    const auto scan_kind = [&](auto kind) {
        const LocalMove fixed{decltype(kind)::value, move.amount};
        const auto shorter = [&](std::size_t j) __attribute__((always_inline)) {
            if constexpr (std::is_same_v<Second, TakesAll>) {
                return moved_total<std::uint64_t>(total, legs_, legs, r, fixed, i, j) < distance;
            } else {
                return moved_total<std::uint64_t>(total, legs_, legs, r, fixed, i, j) < distance &&
                       judge.takes(judge.context, j);
            }
        };
        std::size_t j = from;
        // Whether some j before `end` improves, judging each in turn; j stops there.
        const auto plain = [&](std::size_t end) __attribute__((always_inline)) {
            for (; j < end; ++j) {
                if (shorter(j)) {
                    return true;
                }
            }
            return false;
        };
        if constexpr (decltype(kind)::value == LocalMove::Kind::swap) {
            return plain(to) ? j : to;
        }
        if (plain(std::min(i + least_span(fixed), to))) {
            return j;
        }
        const std::size_t covered_to = std::min(to, n_ - 1);
        if (j < covered_to) {
            const std::int64_t own = own_change(legs, r, fixed, i) - slack;
            const std::size_t kind_index = floor_kind(fixed);
            while (j < covered_to) {
                const std::size_t block = j / floor_block;
                const std::size_t block_end = std::min(covered_to, (block + 1) * floor_block);
                if (own + block_floor(legs, r, fixed, kind_index, block) >= 0) {
                    j = block_end;
                    continue;
                }
                const std::int64_t* floors = floors_[kind_index].data();
                for (; j < block_end; ++j) {
                    if (own + floors[j] < 0 && shorter(j)) {
                        return j;
                    }
                }
            }
        }
        return plain(to) ? j : to;
    };
    using Kind = LocalMove::Kind;
    switch (move.kind) {
    case Kind::reverse:
        return scan_kind(std::integral_constant<Kind, Kind::reverse>{});
    case Kind::swap:
        return scan_kind(std::integral_constant<Kind, Kind::swap>{});
    case Kind::rotate_left:
        return scan_kind(std::integral_constant<Kind, Kind::rotate_left>{});
    case Kind::rotate_right:
        return scan_kind(std::integral_constant<Kind, Kind::rotate_right>{});
    }
    return to;
}

std::size_t TourLength::first_shorter(const Route& r,
                                      std::uint64_t distance,
                                      LocalMove move,
                                      std::size_t i,
                                      std::size_t from,
                                      std::size_t to) {
    return with_dense_legs(
        [&](const auto& legs) { return scan(legs, r, distance, move, i, from, to, TakesAll{}); });
}

std::size_t TourLength::first_shorter(const Route& r,
                                      std::uint64_t distance,
                                      LocalMove move,
                                      std::size_t i,
                                      std::size_t from,
                                      std::size_t to,
                                      const Judge& judge,
                                      const DenseView& view) {
    return scan(DenseLegs<std::int32_t>{view.rows, view.columns, n_, skips_},
                r,
                distance,
                move,
                i,
                from,
                to,
                judge);
}

}  // namespace ambling_heron
