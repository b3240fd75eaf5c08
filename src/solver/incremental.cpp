#include "solver/incremental.hpp"

#include "error.hpp"

#include <algorithm>
#include <type_traits>

namespace ambling_heron {
namespace {

// Every leg a move adds, read from the rows of its matrix: from(a, b), into(a, b) and skip(k, p)
// all give the leg a -> b (skip: r[p] -> r[p + k + 1]); the names say which end stays put
// while a scan runs over j.
template <class Total, class Leg>
struct RowLegs {
    Leg leg;
    const Route& r;

    Total from(std::size_t a, std::size_t b) const { return leg(a, b); }
    Total into(std::size_t a, std::size_t b) const { return leg(a, b); }
    Total skip(std::size_t k, std::size_t p) const { return leg(r[p], r[p + k + 1]); }
};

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

// The total of a closed tour after the move, from the prefix sums of current's legs driven
// forwards and backwards. Only the legs touching positions i..j change; sums wrap modulo the
// type's range on the way, which leaves the exact result whenever the true total fits.
template <class Total, class Legs>
[[gnu::always_inline]] inline Total moved_total(Total total,
                                                const std::vector<Total>& forward,
                                                const std::vector<Total>& backward,
                                                const Legs& legs,
                                                const Route& r,
                                                LocalMove move,
                                                std::size_t i,
                                                std::size_t j) {
    const std::size_t n = r.size();
    const auto fw = [&](std::size_t a, std::size_t b) __attribute__((always_inline)) {
        return Total(forward[b] - forward[a]);
    };
    const std::size_t length = j - i + 1;
    Total inside = 0;
    std::size_t first = 0;  // positions of current now at i and at j
    std::size_t last = 0;
    switch (move.kind) {
    case LocalMove::Kind::reverse:
        inside = Total(backward[j] - backward[i]);
        first = j;
        last = i;
        break;
    case LocalMove::Kind::swap:
        inside =
            length == 2
                ? legs.into(r[j], r[i])
                : Total(legs.into(r[j], r[i + 1]) + fw(i + 1, j - 1) + legs.into(r[j - 1], r[i]));
        first = j;
        last = i;
        break;
    case LocalMove::Kind::rotate_left:
        if (move.amount == length) {
            return total;
        }
        inside = Total(fw(i + move.amount, j) + legs.into(r[j], r[i]) + fw(i, i + move.amount - 1));
        first = i + move.amount;
        last = i + move.amount - 1;
        break;
    case LocalMove::Kind::rotate_right:
        if (move.amount == length) {
            return total;
        }
        inside = Total(fw(j - move.amount + 1, j) + legs.into(r[j], r[i]) + fw(i, j - move.amount));
        first = j - move.amount + 1;
        last = j - move.amount;
        break;
    }
    if (i == 0 && j == n - 1) {
        // The segment is the whole tour: only the closing leg joins its new ends.
        return Total(inside + legs.from(r[last], r[first]));
    }
    const std::size_t before = i == 0 ? n - 1 : i - 1;
    const std::size_t after = j == n - 1 ? 0 : j + 1;
    // The leg out of j from the prefix sums where they have it: a read of j's row would miss
    // the cache on every step of a scan over j.
    const Total leg_after = j + 1 < n ? fw(j, j + 1) : legs.into(r[j], r[after]);
    const Total old_legs = Total(fw(i, j) + legs.from(r[before], r[i]) + leg_after);
    // Out of the segment's new last location: a fixed one, but for a rotation to the right,
    // where it is current's position j - k and the leg skips k positions.
    const Total leg_out = move.kind != LocalMove::Kind::rotate_right ? legs.from(r[last], r[after])
                          : j + 1 < n                                ? legs.skip(move.amount, last)
                                                                     : legs.into(r[last], r[after]);
    const Total new_legs = Total(inside + legs.from(r[before], r[first]) + leg_out);
    return Total(total - old_legs + new_legs);
}

// Positive travel seconds from the two dense copies: the legs of RowLegs, read where a scan
// finds them in few rows.
struct DenseTravelLegs {
    const std::int32_t* rows;     // [a * n + b]: the leg a -> b
    const std::int32_t* columns;  // [b * n + a]: the same
    std::size_t n;
    const Route& r;

    std::int64_t from(std::size_t a, std::size_t b) const { return rows[a * n + b]; }
    std::int64_t into(std::size_t a, std::size_t b) const { return columns[b * n + a]; }
    std::int64_t skip(std::size_t k, std::size_t p) const { return rows[r[p] * n + r[p + k + 1]]; }
};

// The first n columns of the matrix as rows of one block of the given width: [a * n + b] holds
// the leg a -> b.
template <class Entry>
std::vector<Entry> compact(const DistanceMatrix& matrix, std::size_t n) {
    std::vector<Entry> entries(n * n);
    for (std::size_t a = 0; a < n; ++a) {
        std::copy_n(
            matrix.rows[a].begin(), n, entries.begin() + static_cast<std::ptrdiff_t>(a * n));
    }
    return entries;
}

// The same, transposed: [b * n + a] holds the leg a -> b. Copied in tiles, so that neither side
// is walked across rows one entry at a time.
template <class Entry>
std::vector<Entry> transposed(const DistanceMatrix& matrix, std::size_t n) {
    constexpr std::size_t tile = 64;
    std::vector<Entry> entries(n * n);
    for (std::size_t a0 = 0; a0 < n; a0 += tile) {
        for (std::size_t b0 = 0; b0 < n; b0 += tile) {
            for (std::size_t a = a0; a < std::min(a0 + tile, n); ++a) {
                const std::uint64_t* row = matrix.rows[a].data();
                for (std::size_t b = b0; b < std::min(b0 + tile, n); ++b) {
                    entries[b * n + a] = static_cast<Entry>(row[b]);
                }
            }
        }
    }
    return entries;
}

}  // namespace

template <class Visit>
auto IncrementalEvaluator::with_dense_legs(Visit visit) const {
    if (!into16_.empty()) {
        return visit(DenseLegs<std::uint16_t>{from16_.data(), into16_.data(), n_, skips_});
    }
    return visit(DenseLegs<std::uint32_t>{from32_.data(), into32_.data(), n_, skips_});
}

std::optional<IncrementalEvaluator> IncrementalEvaluator::make(const Penalizer& penalizer) {
    const DistanceMatrix& matrix = penalizer.distance_matrix();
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
    IncrementalEvaluator evaluator;
    evaluator.n_ = n;
    std::uint64_t bound = 0;
    evaluator.exact_distance_ = !__builtin_mul_overflow(largest, n, &bound);

    const std::optional<TimeScheduler>& scheduler = penalizer.time_scheduler();
    if (!scheduler) {
        if (!evaluator.exact_distance_) {
            return std::nullopt;
        }
        if (largest <= UINT16_MAX) {
            evaluator.from16_ = compact<std::uint16_t>(matrix, n);
            evaluator.into16_ = transposed<std::uint16_t>(matrix, n);
        } else if (largest <= UINT32_MAX) {
            evaluator.from32_ = compact<std::uint32_t>(matrix, n);
            evaluator.into32_ = transposed<std::uint32_t>(matrix, n);
        }
        if (evaluator.dense()) {
            for (std::size_t k = 1; k <= 3; ++k) {
                evaluator.skips_[k - 1].resize(n);
            }
            evaluator.least_out_.assign(n, n > 1 ? INT64_MAX : 0);
            evaluator.least_in_.assign(n, n > 1 ? INT64_MAX : 0);
            for (std::size_t a = 0; a < n; ++a) {
                for (std::size_t b = 0; b < n; ++b) {
                    if (a != b) {
                        const auto leg = static_cast<std::int64_t>(matrix.rows[a][b]);
                        evaluator.least_out_[a] = std::min(evaluator.least_out_[a], leg);
                        evaluator.least_in_[b] = std::min(evaluator.least_in_[b], leg);
                    }
                }
            }
            const std::size_t blocks = (n + floor_block - 1) / floor_block;
            for (std::size_t kind = 0; kind < floor_kinds; ++kind) {
                evaluator.floors_[kind].resize(blocks * floor_block, no_floor);
                evaluator.block_floors_[kind].resize(blocks);
            }
        }
    } else {
        std::optional<WholeSecondSchedule> schedule = WholeSecondSchedule::make(*scheduler, n);
        if (!schedule) {
            return std::nullopt;
        }
        evaluator.schedule_ = std::move(*schedule);
        evaluator.stretches_ = evaluator.schedule_.route_sums_fit();
        evaluator.lipschitz_ = evaluator.stretches_ && evaluator.schedule_.monotone() &&
                               !evaluator.schedule_.clock().hours;
        evaluator.timed_ = true;
        std::int64_t longest = 0;
        for (std::size_t a = 0; a < n; ++a) {
            for (std::size_t b = 0; b < n; ++b) {
                longest = std::max(longest, positive_seconds(scheduler->duration_matrix[a][b]));
            }
        }
        if (longest <= INT32_MAX) {
            evaluator.travel_rows_.resize(n * n);
            evaluator.travel_columns_.resize(n * n);
            for (std::size_t a = 0; a < n; ++a) {
                for (std::size_t b = 0; b < n; ++b) {
                    const auto leg = static_cast<std::int32_t>(
                        positive_seconds(scheduler->duration_matrix[a][b]));
                    evaluator.travel_rows_[a * n + b] = leg;
                    evaluator.travel_columns_[b * n + a] = leg;
                }
            }
        }
        evaluator.travel_forward_.resize(n);
        evaluator.travel_backward_.resize(n);
        evaluator.before_work_.resize(n);
        evaluator.after_work_.resize(n);
        evaluator.suffix_last_end_.resize(n);
        evaluator.late_from_.resize(n + 1);
        evaluator.prefix_last_end_.resize(n);
        for (auto* sums : {&evaluator.work_before_,
                           &evaluator.jobs_before_,
                           &evaluator.last_end_sums_,
                           &evaluator.forward_sums_,
                           &evaluator.backward_sums_}) {
            sums->resize(n + 1);
        }
    }
    evaluator.forward_.resize(n);
    evaluator.backward_.resize(n);
    return evaluator;
}

void IncrementalEvaluator::refresh(const Penalizer& penalizer,
                                   const Solution& current,
                                   std::size_t from,
                                   std::size_t to) {
    const Route& r = current.route;
    const DistanceMatrix& matrix = penalizer.distance_matrix();
    to = std::min(to, n_ - 1);
    // Legs into positions from..to + 1 changed; past them every sum moves by what it moved there.
    const std::size_t last_leg = std::min(to + 1, n_ - 1);
    const auto sums = [&](auto& forward, auto& backward, auto leg) {
        const auto old_forward = forward[last_leg];
        const auto old_backward = backward[last_leg];
        for (std::size_t k = std::max<std::size_t>(from, 1); k <= last_leg; ++k) {
            forward[k] = forward[k - 1] + leg(r[k - 1], r[k]);
            backward[k] = backward[k - 1] + leg(r[k], r[k - 1]);
        }
        const auto forward_shift = forward[last_leg] - old_forward;
        const auto backward_shift = backward[last_leg] - old_backward;
        for (std::size_t k = last_leg + 1; k < n_; ++k) {
            forward[k] += forward_shift;
            backward[k] += backward_shift;
        }
    };
    if (dense()) {
        // The compact copy holds the same legs in a fraction of the memory.
        with_dense_legs([&](const auto& legs) {
            sums(
                forward_, backward_, [&](std::size_t a, std::size_t b) { return legs.from(a, b); });
            for (std::size_t k = 1; k <= 3; ++k) {
                for (std::size_t p = from > k ? from - k - 1 : 0; p + k + 1 < n_ && p <= to; ++p) {
                    skips_[k - 1][p] = legs.from(r[p], r[p + k + 1]);
                }
            }
        });
    } else {
        sums(forward_, backward_, [&](std::size_t a, std::size_t b) { return matrix.rows[a][b]; });
    }
    // A floor at j reads current's positions j - 3 .. j + 1 and the sums up to j + 1.
    const std::size_t stale = (from > 0 ? from - 1 : 0) / floor_block;
    for (std::size_t& made : floors_made_) {
        made = std::min(made, stale);
    }
    if (!timed_) {
        return;
    }
    const TimeScheduler& scheduler = *penalizer.time_scheduler();
    sums(travel_forward_, travel_backward_, [&](std::size_t a, std::size_t b) {
        return travel_seconds(scheduler, a, b);
    });
    // Before `from` the schedule is as it was; it goes on from there.
    struct Steps {
        IncrementalEvaluator& evaluator;
        const TimeScheduler& scheduler;
        State state;

        void work(std::size_t k, std::size_t loc) {
            evaluator.before_work_[k] = state;
            evaluator.schedule_.work(state, scheduler, loc);
            evaluator.after_work_[k] = state;
        }
        void travel(std::size_t loc, std::size_t next) {
            evaluator.travel_on(state, scheduler, loc, next);
        }
    } steps{*this, scheduler, State{route_start(scheduler, r[0]).seconds, 0}};
    if (from > 0) {
        steps.state = after_work_[from - 1];
        travel_on(steps.state, scheduler, r[from - 1], r[from]);
    }
    run_route(r, from, steps);
    std::int64_t latest = Instant::min_seconds;
    for (std::size_t k = n_; k-- > 0;) {
        latest = std::max(latest, schedule_.last_end(r[k]));
        suffix_last_end_[k] = latest;
        late_from_[k] = late_from_[k + 1] + (after_work_[k].lateness > before_work_[k].lateness);
    }
    if (!stretches_) {
        return;  // their sums could leave 64 bits
    }
    latest = from > 0 ? prefix_last_end_[from - 1] : Instant::min_seconds;
    for (std::size_t k = from; k < n_; ++k) {
        const std::size_t loc = r[k];
        latest = std::max(latest, schedule_.last_end(loc));
        prefix_last_end_[k] = latest;
        const std::int64_t job = schedule_.job(loc);
        const bool positive = job > 0;
        work_before_[k + 1] = work_before_[k] + job;
        jobs_before_[k + 1] = jobs_before_[k] + (positive ? 1 : 0);
        last_end_sums_[k + 1] = last_end_sums_[k] + (positive ? schedule_.last_end(loc) : 0);
        forward_sums_[k + 1] =
            forward_sums_[k] + (positive ? work_before_[k + 1] + travel_forward_[k] : 0);
        backward_sums_[k + 1] =
            backward_sums_[k] + (positive ? work_before_[k] + travel_backward_[k] : 0);
    }
}

// Past every window of a stretch, each work and travel in it is an action of the open clock: the
// clock's count at the end of the work at position x is c0 + P(x), with c0 the count at the
// stretch's start and P(x) the stretch's jobs and legs up to that work. Forwards,
// P(x) = F(x) - F(first) + job(first) with F(x) = work_before_[x + 1] + travel_forward_[x];
// backwards, P(x) = K - G(x) with G(x) = work_before_[x] + travel_backward_[x] and K its value
// at last + 1. Both are monotone in x. A work ending at count c ends at the instant
// c + opens + nights(c) * closed seconds per day, where nights(c) grows by one at each multiple of
// the open length; so the stretch's lateness is the sum of those instants less the last window
// ends, with one binary search per night the stretch spans.
void IncrementalEvaluator::pass_stretch(State& state,
                                        std::size_t first,
                                        std::size_t last,
                                        bool backward) const {
    const auto forward_offset = [&](std::size_t x) {
        return work_before_[x + 1] + travel_forward_[x];
    };
    const auto backward_offset = [&](std::size_t x) {
        return work_before_[x] + travel_backward_[x];
    };
    const std::int64_t positive = jobs_before_[last + 1] - jobs_before_[first];
    std::int64_t origin = 0;   // F(first) - job(first) forwards, K backwards
    std::int64_t offsets = 0;  // P summed over the positive jobs
    std::int64_t least = 0;    // P at the first work visited
    std::int64_t most = 0;     // P at the last: the whole stretch
    if (backward) {
        origin = work_before_[last + 1] + travel_backward_[last];
        offsets = positive * origin - (backward_sums_[last + 1] - backward_sums_[first]);
        least = origin - backward_offset(last);
        most = origin - backward_offset(first);
    } else {
        origin = work_before_[first] + travel_forward_[first];
        offsets = (forward_sums_[last + 1] - forward_sums_[first]) - positive * origin;
        least = forward_offset(first) - origin;
        most = forward_offset(last) - origin;
    }
    const std::int64_t start = schedule_.clock().open_seconds(state.end);
    std::int64_t ends = positive * start + offsets;
    if (schedule_.clock().hours) {
        // Nights summed over the works: floor((start + P(x) - 1) / open length).
        const OpenClock& clock = schedule_.clock();
        const std::int64_t first_night = clock.nights_at(start + least);
        const std::int64_t last_night = clock.nights_at(start + most);
        std::int64_t nights = positive * first_night;
        // The first position in [low, high) where `before` turns false; it holds on a prefix.
        // (Not std::ranges::partition_point over iota: the fuzzer's clang 14 cannot compile
        // libstdc++ 12's ranges.)
        const auto partition = [](std::size_t low, std::size_t high, auto before) {
            while (low < high) {
                const std::size_t middle = low + (high - low) / 2;
                if (before(middle)) {
                    low = middle + 1;
                } else {
                    high = middle;
                }
            }
            return low;
        };
        std::size_t low = first;      // forwards: works before it have not reached the night
        std::size_t high = last + 1;  // backwards: works from it on have not reached it
        for (std::int64_t night = first_night + 1; night <= last_night; ++night) {
            const std::int64_t reach = clock.first_count_after(night) - start;  // P(x) >= reach
            if (backward) {
                high = partition(first, high, [&](std::size_t x) {
                    return origin - backward_offset(x) >= reach;
                });
                nights += jobs_before_[high] - jobs_before_[first];
            } else {
                low = partition(low, last + 1, [&](std::size_t x) {
                    return forward_offset(x) - origin < reach;
                });
                nights += jobs_before_[last + 1] - jobs_before_[low];
            }
        }
        ends += positive * clock.opens + clock.closed_length() * nights;
    }
    state.lateness += ends - (last_end_sums_[last + 1] - last_end_sums_[first]);
    if (most > 0) {
        state.end = schedule_.clock().at_open_second(start + most);
    }
}

std::uint64_t IncrementalEvaluator::candidate_distance(const Penalizer& penalizer,
                                                       const Route& route,
                                                       LocalMove move,
                                                       std::size_t i,
                                                       std::size_t j) const {
    const auto& rows = penalizer.distance_matrix().rows;
    const std::uint64_t total = forward_[n_ - 1] + rows[route[n_ - 1]][route[0]];
    const auto moved = [&](const auto& legs) {
        return moved_total<std::uint64_t>(total, forward_, backward_, legs, route, move, i, j);
    };
    if (dense()) {
        return with_dense_legs(moved);
    }
    const auto leg = [&](std::size_t a, std::size_t b) { return rows[a][b]; };
    return moved(RowLegs<std::uint64_t, decltype(leg)>{leg, route});
}

void IncrementalEvaluator::accept(
    const Penalizer& penalizer, Solution& current, LocalMove move, std::size_t i, std::size_t j) {
    if (!exact_distance_) {
        // A tour's sum may saturate: evaluate it in full, as the rest of this case does.
        move(current.route, i, j);
        current = penalizer.penalize(std::move(current.route), false);
        refresh(penalizer, current);
        return;
    }
    const std::uint64_t distance = candidate_distance(penalizer, current.route, move, i, j);
    std::optional<TimeReport> report;
    if (timed_) {
        report = candidate_report(penalizer, current, move, i, j);
    }
    move(current.route, i, j);
    current.distance = distance;
    current.distance_overflow = false;
    if (report) {
        current.time_report = std::move(*report);
    }
    refresh(penalizer, current, i, j);
}

// How many candidates ahead a scan asks for the matrix entries it will read.
constexpr std::size_t prefetch_distance = 8;

// The parts of the change at (i, j) that depend on j alone, with each leg between i's locations
// and j's at its least (see floor_block); derived from moved_total for the pairs a floor covers:
// j + 1 < n, and a segment long enough that the move's legs are its generic ones. Rotations
// to the left by 1, 2 and 3 share their floors, so a floor may not depend on the amount.
template <class Legs>
std::int64_t IncrementalEvaluator::floor_at(const Legs& legs,
                                            const Route& r,
                                            LocalMove move,
                                            std::size_t j) const {
    if (j + 1 >= n_ || (move.kind == LocalMove::Kind::rotate_right && j < move.amount)) {
        return no_floor;
    }
    const std::int64_t out_of_j = least_out_[r[j]] - forward_legs(j, j + 1);  // j -> j + 1 replaced
    switch (move.kind) {
    case LocalMove::Kind::reverse:
        // Legs before -> r[j] and r[i] -> r[j + 1]; the inside reversed up to j.
        return least_in_[r[j]] + least_in_[r[j + 1]] - forward_legs(j, j + 1) +
               (static_cast<std::int64_t>(backward_[j]) - static_cast<std::int64_t>(forward_[j]));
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
std::int64_t IncrementalEvaluator::block_floor(
    const Legs& legs, const Route& r, LocalMove move, std::size_t kind, std::size_t block) const {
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
std::int64_t IncrementalEvaluator::own_change(const Legs& legs,
                                              const Route& r,
                                              LocalMove move,
                                              std::size_t i) const {
    const std::size_t before = i == 0 ? n_ - 1 : i - 1;
    const auto leg = [&](std::size_t a, std::size_t b) {
        return static_cast<std::int64_t>(legs.from(r[a], r[b]));
    };
    switch (move.kind) {
    case LocalMove::Kind::reverse:
        return (static_cast<std::int64_t>(forward_[i]) - static_cast<std::int64_t>(backward_[i])) -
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

template <class Legs>
std::size_t IncrementalEvaluator::first_shorter(const Legs& legs,
                                                const Solution& current,
                                                LocalMove move,
                                                std::size_t i,
                                                std::size_t from,
                                                std::size_t to) const {
    const Route& r = current.route;
    const std::uint64_t total = forward_[n_ - 1] + legs.from(r[n_ - 1], r[0]);
    // One loop per kind of move, so that each is compiled for its own legs. Where the floors
    // cover the pairs, blocks whose least floor shows no improving candidate are passed over,
    // and in the others only the candidates whose own floor allows it are judged: in order, so
    // the first improving j is the one judging each candidate finds.
    const auto scan = [&](auto kind) {
        const LocalMove fixed{decltype(kind)::value, move.amount};
        const auto shorter = [&](std::size_t j) __attribute__((always_inline)) {
            return moved_total<std::uint64_t>(total, forward_, backward_, legs, r, fixed, i, j) <
                   current.distance;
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
            const std::int64_t own = own_change(legs, r, fixed, i);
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

std::size_t IncrementalEvaluator::first_improving(const Penalizer& penalizer,
                                                  const Solution& current,
                                                  LocalMove move,
                                                  std::size_t i,
                                                  std::size_t from,
                                                  std::size_t to) const {
    if (dense()) {
        return with_dense_legs(
            [&](const auto& legs) { return first_shorter(legs, current, move, i, from, to); });
    }
    for (std::size_t j = from; j < to; ++j) {
        if (j + prefetch_distance < n_) {
            prefetch(penalizer, current.route, i, j + prefetch_distance);
        }
        if (improves(penalizer, current, move, i, j)) {
            return j;
        }
    }
    return to;
}

bool IncrementalEvaluator::improves(const Penalizer& penalizer,
                                    const Solution& current,
                                    LocalMove move,
                                    std::size_t i,
                                    std::size_t j) const {
    if (timed_) {
        return timed_improves(penalizer, current, move, i, j);
    }
    return candidate_distance(penalizer, current.route, move, i, j) < current.distance;
}

std::int64_t IncrementalEvaluator::candidate_travel(const TimeScheduler& scheduler,
                                                    const Route& r,
                                                    LocalMove move,
                                                    std::size_t i,
                                                    std::size_t j) const {
    // Traveling time is the sum of the positive leg durations, whatever the schedule.
    const auto moved = [&](const auto& legs) {
        const std::int64_t total = travel_forward_[n_ - 1] + legs.from(r[n_ - 1], r[0]);
        return moved_total<std::int64_t>(
            total, travel_forward_, travel_backward_, legs, r, move, i, j);
    };
    if (!travel_rows_.empty()) {
        return moved(DenseTravelLegs{travel_rows_.data(), travel_columns_.data(), n_, r});
    }
    const auto leg = [&](std::size_t a, std::size_t b) {
        return positive_seconds(scheduler.duration_matrix[a][b]);
    };
    return moved(RowLegs<std::int64_t, decltype(leg)>{leg, r});
}

namespace {

// The longest run of a moved segment (see LocalMove::runs), placed in the candidate: candidate
// positions from `at` to `end` visit current's first..last, backwards for a reversal.
struct Stretch {
    std::size_t at;
    std::size_t first;
    std::size_t last;
    bool backward;
    std::size_t end;
};

// The longest run (the first of equal ones), where a shortcut spares the most.
Stretch stretch_of(LocalMove move, std::size_t i, std::size_t j) {
    Stretch stretch{};
    std::size_t at = i;
    std::size_t longest = 0;
    for (const SegmentRun& run : move.runs(i, j)) {
        if (run.size() > longest) {
            longest = run.size();
            stretch = Stretch{at, run.first, run.last, run.backward, at + run.size() - 1};
        }
        at += run.size();
    }
    return stretch;
}

}  // namespace

std::optional<IncrementalEvaluator::State>
IncrementalEvaluator::start_state(const TimeScheduler& scheduler,
                                  const Solution& current,
                                  LocalMove move,
                                  std::size_t i,
                                  std::size_t j,
                                  Cut cut,
                                  std::int64_t& start) const {
    const Route& r = current.route;
    if (i == 0) {
        // A new first location: the schedule starts at its first window.
        start = route_start(scheduler, move.location(r, i, j, 0)).seconds;
        return State{start, 0};
    }
    start = current.time_report->start_time.seconds;
    State state = after_work_[i - 1];
    if (cut.hopeless(state.lateness)) {
        return std::nullopt;
    }
    travel_on(state, scheduler, r[i - 1], move.location(r, i, j, i));
    return state;
}

bool IncrementalEvaluator::moved_segment(State& state,
                                         const TimeScheduler& scheduler,
                                         const Route& r,
                                         LocalMove move,
                                         std::size_t i,
                                         std::size_t j,
                                         Cut cut,
                                         std::int64_t rest_floor) const {
    const auto location = [&](std::size_t p) { return move.location(r, i, j, p); };
    const Stretch stretch = stretch_of(move, i, j);
    for (std::size_t m = i; m <= j; ++m) {
        if (cut.hopeless(state.lateness + rest_floor)) {
            return false;
        }
        if (m >= stretch.at && m < stretch.end) {
            const std::size_t offset = m - stretch.at;
            const std::size_t at =
                stretch.backward ? stretch.last - offset : stretch.first + offset;
            const std::size_t from = stretch.backward ? stretch.first : at;
            const std::size_t to = stretch.backward ? at : stretch.last;
            bool passed = true;
            if (!stretch.backward && state.end == before_work_[at].end) {
                // At current's instant there, the rest of the stretch goes as it went in current.
                state.lateness += after_work_[stretch.last].lateness - before_work_[at].lateness;
                state.end = after_work_[stretch.last].end;
            } else if (stretches_ && m + 3 <= stretch.end &&
                       state.end > std::min(prefix_last_end_[to], suffix_last_end_[from])) {
                // Past every window of what is left of the stretch, the rest goes on the open
                // clock (shorter ones are as quick to simulate).
                pass_stretch(state, from, to, stretch.backward);
            } else {
                passed = false;
            }
            if (passed) {
                m = stretch.end;
                travel_on(state,
                          scheduler,
                          r[stretch.backward ? from : to],
                          location(m + 1 < n_ ? m + 1 : 0));
                continue;
            }
        }
        const std::size_t loc = location(m);
        schedule_.work(state, scheduler, loc);
        travel_on(state, scheduler, loc, location(m + 1 < n_ ? m + 1 : 0));
    }
    return true;
}

std::optional<std::int64_t> IncrementalEvaluator::rest_of_tour(State& state,
                                                               const TimeScheduler& scheduler,
                                                               const Solution& current,
                                                               LocalMove move,
                                                               std::size_t i,
                                                               std::size_t j,
                                                               Cut cut) const {
    const Route& r = current.route;
    const TimeReport& current_report = *current.time_report;
    for (std::size_t m = j + 1; m < n_; ++m) {
        const State& reference = before_work_[m];
        if (i > 0 && state.end == reference.end) {
            // Same instant, same rest of the tour: the rest of current's schedule applies.
            state.lateness += current_report.lateness.seconds - reference.lateness;
            return current_report.end_time.seconds;
        }
        // What the candidate has, and what the rest adds at least from where it stands.
        if (cut.on && cut.hopeless(state.lateness + rest_floor(current, m, state.end))) {
            return std::nullopt;
        }
        schedule_.work(state, scheduler, r[m]);
        travel_on(state, scheduler, r[m], m + 1 < n_ ? r[m + 1] : move.location(r, i, j, 0));
    }
    return state.end;
}

std::int64_t IncrementalEvaluator::early_rest_floor(const Solution& current,
                                                    std::size_t m,
                                                    std::int64_t lead) const {
    if (!lipschitz_) {
        return 0;
    }
    const std::int64_t rest = current.time_report->lateness.seconds - before_work_[m].lateness;
    return std::max<std::int64_t>(0, rest - lead * late_from_[m]);
}

IncrementalEvaluator::State IncrementalEvaluator::segment_floor(const TimeScheduler& scheduler,
                                                                const Route& r,
                                                                LocalMove move,
                                                                std::size_t i,
                                                                std::size_t j,
                                                                State state) const {
    const SegmentRuns runs = move.runs(i, j);
    state.lateness = 0;
    for (std::size_t k = 0; k < runs.count; ++k) {
        const SegmentRun& run = runs.runs[k];
        State part{state.end, 0};
        pass_stretch(part, run.first, run.last, run.backward);
        state.lateness += std::max<std::int64_t>(0, part.lateness);
        state.end = part.end;
        const std::size_t leaving = run.backward ? run.first : run.last;
        const std::size_t next =
            k + 1 < runs.count
                ? r[runs.runs[k + 1].backward ? runs.runs[k + 1].last : runs.runs[k + 1].first]
            : j + 1 < n_ ? r[j + 1]
                         : move.location(r, i, j, 0);
        travel_on(state, scheduler, r[leaving], next);
    }
    return state;
}

std::int64_t IncrementalEvaluator::rest_floor(const Solution& current,
                                              std::size_t m,
                                              std::int64_t earliest) const {
    if (m >= n_) {
        return 0;
    }
    const State& reference = before_work_[m];
    if (earliest >= reference.end &&
        (schedule_.monotone() || reference.end > suffix_last_end_[m])) {
        return current.time_report->lateness.seconds - reference.lateness;
    }
    return earliest < reference.end ? early_rest_floor(current, m, reference.end - earliest) : 0;
}

std::optional<TimeReport> IncrementalEvaluator::timed_report(const TimeScheduler& scheduler,
                                                             const Solution& current,
                                                             LocalMove move,
                                                             std::size_t i,
                                                             std::size_t j,
                                                             Cut cut) const {
    std::int64_t start = 0;
    std::optional<State> state = start_state(scheduler, current, move, i, j, cut, start);
    if (!state) {
        return std::nullopt;
    }
    // A cut may come without the candidate's travel: it then cuts on lateness alone until a tie
    // needs the travel, which is summed once.
    const auto know_travel = [&] {
        if (cut.travel == Cut::unknown) {
            cut.travel = candidate_travel(scheduler, current.route, move, i, j);
        }
    };
    if (cut.on && state->lateness == cut.current_lateness) {
        know_travel();
        if (cut.hopeless(state->lateness)) {
            return std::nullopt;
        }
    }
    std::int64_t floor = 0;
    if (cut.on && stretches_) {
        const State least = segment_floor(scheduler, current.route, move, i, j, *state);
        floor = rest_floor(current, j + 1, least.end);
        const std::int64_t bound = state->lateness + least.lateness + floor;
        if (bound > cut.current_lateness) {
            return std::nullopt;
        }
        know_travel();
        if (cut.hopeless(bound)) {
            return std::nullopt;
        }
    }
    know_travel();
    if (!moved_segment(*state, scheduler, current.route, move, i, j, cut, floor)) {
        return std::nullopt;
    }
    const std::optional<std::int64_t> end =
        rest_of_tour(*state, scheduler, current, move, i, j, cut);
    if (!end) {
        return std::nullopt;
    }
    // Working time is the sum of the positive jobs, the same for every route.
    TimeReport report;
    report.start_time = Instant{start, 0};
    report.end_time = Instant{*end, 0};
    report.duration = Duration::of_seconds(*end - start);
    report.lateness = Duration::of_seconds(state->lateness);
    report.working_time = current.time_report->working_time;
    report.traveling_time = Duration::of_seconds(cut.travel);
    report.waiting_time = report.duration - report.working_time - report.traveling_time;
    return report;
}

TimeReport IncrementalEvaluator::candidate_report(const Penalizer& penalizer,
                                                  const Solution& current,
                                                  LocalMove move,
                                                  std::size_t i,
                                                  std::size_t j) const {
    AH_CHECK(timed_);
    const TimeScheduler& scheduler = *penalizer.time_scheduler();
    const Cut no_cut{false, 0, 0, candidate_travel(scheduler, current.route, move, i, j)};
    return *timed_report(scheduler, current, move, i, j, no_cut);
}

bool IncrementalEvaluator::timed_improves(const Penalizer& penalizer,
                                          const Solution& current,
                                          LocalMove move,
                                          std::size_t i,
                                          std::size_t j) const {
    const TimeScheduler& scheduler = *penalizer.time_scheduler();
    const Route& r = current.route;
    const TimeReport& current_report = *current.time_report;
    const Cut cut{
        true, current_report.lateness.seconds, current_report.traveling_time.seconds, Cut::unknown};
    const std::optional<TimeReport> candidate = timed_report(scheduler, current, move, i, j, cut);
    if (!candidate) {
        return false;
    }
    if (const auto order = Penalizer::compare_time_figures(*candidate, current_report);
        order != 0) {
        return order < 0;
    }
    // Every time figure ties: distance decides.
    if (exact_distance_) {
        return candidate_distance(penalizer, r, move, i, j) < current.distance;
    }
    // Sums may saturate: walk the candidate's legs as a full evaluation would.
    const auto location = [&](std::size_t p) { return move.location(r, i, j, p); };
    const auto& rows = penalizer.distance_matrix().rows;
    TourDistance tour;
    for (std::size_t k = 0; k < n_; ++k) {
        const std::uint64_t leg = rows[location(k)][location(k + 1 < n_ ? k + 1 : 0)];
        tour.overflow = __builtin_add_overflow(tour.distance, leg, &tour.distance) || tour.overflow;
    }
    if (tour.overflow) {
        tour.distance = UINT64_MAX;
    }
    return Penalizer::compare_distances(
               tour.distance, tour.overflow, current.distance, current.distance_overflow) < 0;
}

}  // namespace ambling_heron
