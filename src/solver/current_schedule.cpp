#include "solver/current_schedule.hpp"

#include "penalties/time/schedule_simulation.hpp"

#include <algorithm>
#include <utility>

namespace ambling_heron {
namespace {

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

}  // namespace

std::optional<CurrentSchedule> CurrentSchedule::make(const TimeScheduler& scheduler,
                                                     std::size_t n) {
    std::optional<WholeSecondSchedule> whole = WholeSecondSchedule::make(scheduler, n);
    if (!whole) {
        return std::nullopt;
    }
    CurrentSchedule schedule;
    schedule.n_ = n;
    schedule.schedule_ = std::move(*whole);
    schedule.stretches_ = schedule.schedule_.route_sums_fit();
    schedule.lipschitz_ =
        schedule.stretches_ && schedule.schedule_.monotone() && !schedule.schedule_.clock().hours;
    std::int64_t longest = 0;
    for (std::size_t a = 0; a < n; ++a) {
        for (std::size_t b = 0; b < n; ++b) {
            longest = std::max(longest, positive_seconds(scheduler.duration_matrix[a][b]));
        }
    }
    if (longest <= INT32_MAX) {
        schedule.travel_rows_.resize(n * n);
        schedule.travel_columns_.resize(n * n);
        for (std::size_t a = 0; a < n; ++a) {
            for (std::size_t b = 0; b < n; ++b) {
                const auto leg =
                    static_cast<std::int32_t>(positive_seconds(scheduler.duration_matrix[a][b]));
                schedule.travel_rows_[a * n + b] = leg;
                schedule.travel_columns_[b * n + a] = leg;
            }
        }
    }
    schedule.travel_.resize(n);
    schedule.before_work_.resize(n);
    schedule.after_work_.resize(n);
    schedule.suffix_last_end_.resize(n);
    schedule.late_from_.resize(n + 1);
    schedule.prefix_last_end_.resize(n);
    for (auto* sums : {&schedule.work_before_,
                       &schedule.jobs_before_,
                       &schedule.last_end_sums_,
                       &schedule.forward_sums_,
                       &schedule.backward_sums_}) {
        sums->resize(n + 1);
    }
    return schedule;
}

void CurrentSchedule::refresh(const TimeScheduler& scheduler,
                              const Route& r,
                              std::size_t from,
                              std::size_t to) {
    travel_.refresh(
        r, from, to, [&](std::size_t a, std::size_t b) { return travel_seconds(scheduler, a, b); });
    // Before `from` the schedule is as it was; it goes on from there.
    struct Steps {
        CurrentSchedule& cache;
        const TimeScheduler& scheduler;
        State state;

        void work(std::size_t k, std::size_t loc) {
            cache.before_work_[k] = state;
            cache.schedule_.work(state, scheduler, loc);
            cache.after_work_[k] = state;
        }
        void travel(std::size_t loc, std::size_t next) {
            cache.travel_on(state, scheduler, loc, next);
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
            forward_sums_[k] + (positive ? work_before_[k + 1] + travel_.forward[k] : 0);
        backward_sums_[k + 1] =
            backward_sums_[k] + (positive ? work_before_[k] + travel_.backward[k] : 0);
    }
}

// Past every window of a stretch, each work and travel in it is an action of the open clock: the
// clock's count at the end of the work at position x is c0 + P(x), with c0 the count at the
// stretch's start and P(x) the stretch's jobs and legs up to that work. Forwards,
// P(x) = F(x) - F(first) + job(first) with F(x) = work_before_[x + 1] + travel_.forward[x];
// backwards, P(x) = K - G(x) with G(x) = work_before_[x] + travel_.backward[x] and K its value
// at last + 1. Both are monotone in x. A work ending at count c ends at the instant
// c + opens + nights(c) * closed seconds per day, where nights(c) grows by one at each multiple of
// the open length; so the stretch's lateness is the sum of those instants less the last window
// ends, with one binary search per night the stretch spans.
void CurrentSchedule::pass_stretch(State& state,
                                   std::size_t first,
                                   std::size_t last,
                                   bool backward) const {
    const auto forward_offset = [&](std::size_t x) {
        return work_before_[x + 1] + travel_.forward[x];
    };
    const auto backward_offset = [&](std::size_t x) {
        return work_before_[x] + travel_.backward[x];
    };
    const std::int64_t positive = jobs_before_[last + 1] - jobs_before_[first];
    std::int64_t origin = 0;   // F(first) - job(first) forwards, K backwards
    std::int64_t offsets = 0;  // P summed over the positive jobs
    std::int64_t least = 0;    // P at the first work visited
    std::int64_t most = 0;     // P at the last: the whole stretch
    if (backward) {
        origin = work_before_[last + 1] + travel_.backward[last];
        offsets = positive * origin - (backward_sums_[last + 1] - backward_sums_[first]);
        least = origin - backward_offset(last);
        most = origin - backward_offset(first);
    } else {
        origin = work_before_[first] + travel_.forward[first];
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

std::int64_t CurrentSchedule::candidate_travel(const TimeScheduler& scheduler,
                                               const Route& r,
                                               const Candidate& candidate) const {
    const auto moved = [&](const auto& legs) {
        const std::int64_t total = travel_.forward[n_ - 1] + legs.from(r[n_ - 1], r[0]);
        return moved_total<std::int64_t>(
            total, travel_, legs, r, candidate.move, candidate.i, candidate.j);
    };
    if (!travel_rows_.empty()) {
        return moved(DenseTravelLegs{travel_rows_.data(), travel_columns_.data(), n_, r});
    }
    const auto leg = [&](std::size_t a, std::size_t b) {
        return positive_seconds(scheduler.duration_matrix[a][b]);
    };
    return moved(RowLegs<std::int64_t, decltype(leg)>{leg, r});
}

}  // namespace ambling_heron
