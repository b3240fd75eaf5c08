#include "solver/fast/tour_length.hpp"

#include <algorithm>
#include <type_traits>
#include <utility>

namespace ambling_heron {
template <class Visit>
auto TourLength::with_dense_legs(Visit visit) const {
    return copies_.visit([&](const auto& copy) {
        using Entry = typename std::remove_cvref_t<decltype(copy)>::Buffer::value_type;
        return visit(DenseLegs<std::uint64_t, Entry, SkipsByAmount>(copy, {skips_}));
    });
}

std::optional<TourLength> TourLength::make(const DistanceMatrix& matrix, bool copies) {
    const std::size_t n = matrix.row_count();
    if (n == 0) {
        return std::nullopt;
    }
    for (std::size_t a = 0; a < n; ++a) {
        if (matrix.rows.row_size(a) < n) {
            return std::nullopt;
        }
    }
    const auto row = [&](std::size_t a) { return matrix.rows[a]; };
    if (!copies) {
        return build(n, largest_entry(n, row), Copies::none, nullptr);
    }
    OwnCopy own = OwnCopy::make(n, row);
    return build(n, own.largest, Copies::own, &own);
}

std::optional<TourLength> TourLength::make_over(const DenseCopy<std::int32_t>& legs) {
    const std::size_t n = legs.n;
    if (n == 0) {
        return std::nullopt;
    }
    std::uint64_t largest = 0;
    for (std::size_t k = 0; k < n * n; ++k) {
        if (legs.rows[k] < 0) {
            return std::nullopt;
        }
        largest = std::max(largest, static_cast<std::uint64_t>(legs.rows[k]));
    }
    std::optional<TourLength> length = build(n, largest, Copies::callers, nullptr);
    if (length && length->exact_) {
        length->least_ = LeastLegs::of(legs);
    }
    return length;
}

std::optional<TourLength>
TourLength::build(std::size_t n, std::uint64_t largest, Copies copies, OwnCopy* own) {
    TourLength length;
    length.n_ = n;
    std::uint64_t bound = 0;
    length.exact_ = !__builtin_mul_overflow(largest, n, &bound);
    if (copies != Copies::callers) {
        length.legs_.resize(n);
    }
    if (copies == Copies::none || !length.exact_) {
        return length;
    }
    if (copies == Copies::own) {
        length.copies_ = std::move(own->copies);
        length.dense_ = !length.copies_.empty();
        if (!length.dense_) {
            return length;
        }
        for (std::size_t k = 1; k <= largest_rotation; ++k) {
            length.skips_[k - 1].resize(n);
        }
        length.least_ = std::move(own->least);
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

void TourLength::floors_stale_from(std::size_t from) {
    // A floor at j reads current's positions j - 3 .. j + 1 and the sums up to j + 1.
    const std::size_t stale = (from > 0 ? from - 1 : 0) / floor_block;
    for (std::size_t& made : floors_made_) {
        made = std::min(made, stale);
    }
}

template <class Legs>
void TourLength::refresh_legs(const Legs& legs, const Route& r, std::size_t from, std::size_t to) {
    for (std::size_t k = 1; k <= largest_rotation; ++k) {
        for (std::size_t p = from > k ? from - k - 1 : 0; p + k + 1 < n_ && p <= to; ++p) {
            skips_[k - 1][p] = legs.from(r[p], r[p + k + 1]);
        }
    }
    legs_.refresh(r, from, to, [&](std::size_t a, std::size_t b) { return legs.from(a, b); });
    swaps_.forget();
    floors_stale_from(from);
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
// and j's as `joins` gives it: at its least, a floor (see floor_block); at i, the exact rest of
// the change. Derived from moved_total for the pairs a floor covers: j + 1 < n, and a segment
// long enough that the move's legs are its generic ones. Rotations to the left by 1, 2 and 3
// share their floors, so a floor may not depend on the amount.
template <class Legs, class Joins>
[[gnu::always_inline]] inline std::int64_t TourLength::floor_at(
    const Legs& legs, const Route& r, LocalMove move, std::size_t j, const Joins& joins) const {
    if (j + 1 >= n_ || (move.kind == LocalMove::Kind::rotate_right && j < move.amount)) {
        return no_floor;
    }
    const std::int64_t out_of_j =
        joins.into_first(r[j]) - forward_legs(legs, j, j + 1);  // j -> j + 1 replaced
    switch (move.kind) {
    case LocalMove::Kind::reverse:
        // Legs before -> r[j] and r[i] -> r[j + 1]; the inside reversed up to j.
        return joins.from_before(r[j]) + joins.from_first(r[j + 1]) - forward_legs(legs, j, j + 1) +
               (static_cast<std::int64_t>(sums(legs).backward[j]) -
                static_cast<std::int64_t>(sums(legs).forward[j]));
    case LocalMove::Kind::rotate_left:
        // Legs r[j] -> r[i] and r[i + k - 1] -> r[j + 1].
        return out_of_j + joins.from_prefix_end(r[j + 1]);
    case LocalMove::Kind::rotate_right: {
        // Legs r[j] -> r[i] and before -> r[j - k + 1]; r[j - k] -> r[j + 1] skips k.
        const std::size_t k = move.amount;
        return out_of_j + joins.from_before(r[j - k + 1]) +
               static_cast<std::int64_t>(legs.skip(k, j - k)) -
               forward_legs(legs, j - k, j - k + 1);
    }
    case LocalMove::Kind::swap:
        break;  // none (see floor_block)
    }
    return no_floor;
}

template <LocalMove::Kind K, class Legs>
[[gnu::always_inline]] inline std::int64_t TourLength::make_floors(
    const Legs& legs, const Route& r, std::size_t amount, std::size_t kind, std::size_t block) {
    const LocalMove move{K, amount};
    std::int64_t* floors = floors_[kind].data();
    for (std::size_t& b = floors_made_[kind]; b <= block; ++b) {
        std::int64_t least = no_floor;
        for (std::size_t j = b * floor_block; j < std::min(n_, (b + 1) * floor_block); ++j) {
            floors[j] = floor_at(legs, r, move, j, LeastJoins{least_});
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
        return (static_cast<std::int64_t>(sums(legs).forward[i]) -
                static_cast<std::int64_t>(sums(legs).backward[i])) -
               leg(before, i);
    case LocalMove::Kind::rotate_left: {
        const std::size_t k = move.amount;
        return leg(before, i + k) - leg(before, i) - forward_legs(legs, i + k - 1, i + k);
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
    const std::uint64_t total = sums(legs).forward[n_ - 1] + legs.from(r[n_ - 1], r[0]);
    // How far below current's tour a candidate's must stay: none on distances, one second for
    // travel that may tie. A bound at or above it rules out; an exact change below it improves.
    const auto slack = static_cast<std::int64_t>(distance - total);
    const ScanOf<Legs, Second> of{legs, r, distance, total, slack, judge};
    // One loop per kind of move, so that each is compiled for its own legs.
    return with_kind(move.kind, [&](auto kind) {
        return scan_kind<decltype(kind)::value>(of, move.amount, i, from, to);
    });
}

// Where the floors cover the pairs, blocks whose least floor shows no improving candidate are
// passed over; in the others the candidates their floors let through are judged on their exact
// change (own_change and floor_at with the legs read at i, a few reads where moved_total takes
// many), in order: the first improving j is the one judging each candidate finds.
template <LocalMove::Kind K, class Legs, class Second>
[[gnu::always_inline]] inline std::size_t TourLength::scan_kind(const ScanOf<Legs, Second>& of,
                                                                std::size_t amount,
                                                                std::size_t i,
                                                                std::size_t from,
                                                                std::size_t to) {
    const LocalMove fixed{K, amount};
    std::size_t j = from;
    // Whether some j before `end` improves, judging each in turn; j stops there.
    const auto plain = [&](std::size_t end) __attribute__((always_inline)) {
        for (; j < end; ++j) {
            if (of.shorter(sums(of.legs), fixed, i, j)) {
                return true;
            }
        }
        return false;
    };
    if constexpr (K == LocalMove::Kind::swap) {
        if (plain(std::min(i + 2, to))) {
            return j;
        }
        const std::size_t end = std::max(j, std::min(to, n_ - 1));  // the generic pairs
        if ((j = of.first_swap(sums(of.legs), i, j, end)) < end) {
            return j;
        }
    }
    if constexpr (!facts(K).distance_floors) {
        return plain(to) ? j : to;
    }
    if (plain(std::min(i + least_span(fixed), to))) {
        return j;
    }
    const std::size_t covered_to = std::min(to, n_ - 1);
    if (j < covered_to) {
        const std::int64_t own = own_change(of.legs, of.r, fixed, i) - of.slack;
        const JoinsAt<Legs> at_i(of.legs, of.r, fixed, i);
        const std::size_t kind_index = floor_set(fixed);
        while (j < covered_to) {
            const std::size_t block = j / floor_block;
            const std::size_t block_end = std::min(covered_to, (block + 1) * floor_block);
            if (own + block_floor<K>(of.legs, of.r, amount, kind_index, block) >= 0) {
                j = block_end;
                continue;
            }
            static_assert(floor_block == 32, "first_let_through's blocks");
            const auto takes = [&](std::size_t at) __attribute__((always_inline)) {
                return of.judged(own + floor_at(of.legs, of.r, fixed, at, at_i) < 0, at);
            };
            if ((j = first_let_through<std::is_same_v<Second, TakesAll>>(
                     floors_[kind_index].data(), j, block_end, own, takes)) < block_end) {
                return j;
            }
        }
    }
    return plain(to) ? j : to;
}

std::size_t TourLength::first_shorter(const Route& r,
                                      std::uint64_t distance,
                                      LocalMove move,
                                      std::size_t i,
                                      std::size_t from,
                                      std::size_t to) {
    return with_dense_legs([&](const auto& legs) {
        // Swaps judge only the pairs of SwapPartners where they are made: on distances alone
        // (the travel's scans ran slower with them), apart from scan (it slowed its swaps 5 %).
        if (move.kind == LocalMove::Kind::swap && n_ >= SwapPartners::least_locations &&
            swaps_.ready(legs, r, i, 0)) {
            const std::uint64_t total = legs_.forward[n_ - 1] + legs.from(r[n_ - 1], r[0]);
            const SwapTotals swapped(total, legs_, legs, r, i);
            return swaps_.first(
                i, from, to, [&](std::size_t j) __attribute__((always_inline)) {
                    return swapped.or_moved(total, i, j) < distance;
                });
        }
        return scan(legs, r, distance, move, i, from, to, TakesAll{});
    });
}

std::size_t TourLength::first_shorter(const Route& r,
                                      std::uint64_t distance,
                                      LocalMove move,
                                      std::size_t i,
                                      std::size_t from,
                                      std::size_t to,
                                      const Judge& judge,
                                      const SummedLegs& legs) {
    return scan(legs, r, distance, move, i, from, to, judge);
}

}  // namespace ambling_heron
