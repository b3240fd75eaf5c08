#include "solver/fast/current_schedule.hpp"

#include "penalties/time/schedule_simulation.hpp"
#include "time/instant.hpp"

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
    schedule.legs_.resize(n);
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
    if (schedule.stretches_ && schedule.schedule_.clock().hours) {
        schedule.forward_quotients_.resize(n + 1);
        schedule.backward_quotients_.resize(n + 1);
        schedule.forward_origins_.resize(n);
        schedule.backward_origins_.resize(n);
        schedule.forward_remainders_.resize(n);
        schedule.backward_remainders_.resize(n);
        schedule.forward_bands_.resize(n, schedule.schedule_.clock().open_length);
        schedule.backward_bands_.resize(n, schedule.schedule_.clock().open_length);
    }
    return schedule;
}

void CurrentSchedule::refresh(const TimeScheduler& scheduler,
                              const Route& r,
                              std::size_t from,
                              std::size_t to) {
    const LegSums<std::int64_t>::Shift shift = travel_.refresh(
        r, from, to, [&](std::size_t a, std::size_t b) { return travel_seconds(scheduler, a, b); });
    refresh_legs(scheduler, r, from, to);
    const std::size_t met = refresh_states(scheduler, r, from, to);
    refresh_window_ends(r, from, to, met);
    if (!stretches_) {
        return;  // their sums could leave 64 bits
    }
    refresh_stretch_sums(r, from, shift);
    if (schedule_.clock().hours) {
        refresh_nights(r, from);
    }
}

void CurrentSchedule::refresh_legs(const TimeScheduler& scheduler,
                                   const Route& r,
                                   std::size_t from,
                                   std::size_t to) {
    // The legs that leave or enter a position from..to changed; the others are written again.
    for (std::size_t p = from > skipped_most ? from - skipped_most - 1 : 0; p <= to && p + 1 < n_;
         ++p) {
        const std::size_t last = std::min(skipped_most, n_ - p - 2);
        if (!travel_rows_.empty()) {
            const std::int32_t* row = travel_rows_.data() + r[p] * n_;
            for (std::size_t k = 0; k <= last; ++k) {
                legs_[p][k] = row[r[p + k + 1]];
            }
        } else {
            for (std::size_t k = 0; k <= last; ++k) {
                legs_[p][k] = travel_seconds(scheduler, r[p], r[p + k + 1]);
            }
        }
    }
}

std::size_t CurrentSchedule::refresh_states(const TimeScheduler& scheduler,
                                            const Route& r,
                                            std::size_t from,
                                            std::size_t to) {
    // Before `from` the schedule is as it was; it goes on from there.
    State state{route_start(scheduler, r[0]).seconds, 0};
    if (from > 0) {
        state = after_work_[from - 1];
        travel_on(state, scheduler, r[from - 1], r[from]);
    }
    for (std::size_t k = from; k < n_; ++k) {
        if (k > to && state.end == before_work_[k].end) {
            // An unchanged position reached at the instant it was: the works depend on the
            // instant alone, so the rest goes as it went, its lateness shifted by what changed.
            const std::int64_t shift = state.lateness - before_work_[k].lateness;
            for (std::size_t m = k; shift != 0 && m < n_; ++m) {
                before_work_[m].lateness += shift;
                after_work_[m].lateness += shift;
            }
            return k;
        }
        before_work_[k] = state;
        schedule_.work(state, scheduler, r[k]);
        after_work_[k] = state;
        travel_on(state, scheduler, r[k], k + 1 < n_ ? r[k + 1] : r[0]);
    }
    return n_;
}

void CurrentSchedule::refresh_window_ends(const Route& r,
                                          std::size_t from,
                                          std::size_t to,
                                          std::size_t met) {
    // The locations at positions k.. are the same set for every k outside from..to: only there
    // do their latest window ends change. Whether a position is late changes only where the
    // schedule was simulated; before it, the counts move by what changed there.
    const std::size_t top = std::min(to, n_ - 1);
    std::int64_t latest = top + 1 < n_ ? suffix_last_end_[top + 1] : Instant::min_seconds;
    for (std::size_t k = top + 1; k-- > from;) {
        latest = std::max(latest, schedule_.last_end(r[k]));
        suffix_last_end_[k] = latest;
    }
    const std::int64_t old_late_from = late_from_[from];
    for (std::size_t k = met; k-- > from;) {
        late_from_[k] = late_from_[k + 1] + (after_work_[k].lateness > before_work_[k].lateness);
    }
    if (const std::int64_t late_shift = late_from_[from] - old_late_from; late_shift != 0) {
        for (std::size_t k = 0; k < from; ++k) {
            late_from_[k] += late_shift;
        }
    }
}

void CurrentSchedule::refresh_stretch_sums(const Route& r,
                                           std::size_t from,
                                           const LegSums<std::int64_t>::Shift& shift) {
    // Past the last changed leg, the prefix sums of positions cover the same set of jobs and
    // their last window ends; the offsets' sums move by their legs' shift at every positive job.
    const std::size_t last_leg = shift.last;
    const std::int64_t old_forward_sum = forward_sums_[last_leg + 1];
    const std::int64_t old_backward_sum = backward_sums_[last_leg + 1];
    std::int64_t latest = from > 0 ? prefix_last_end_[from - 1] : Instant::min_seconds;
    for (std::size_t k = from; k <= last_leg; ++k) {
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
    const std::int64_t forward_moved = forward_sums_[last_leg + 1] - old_forward_sum;
    const std::int64_t backward_moved = backward_sums_[last_leg + 1] - old_backward_sum;
    const std::int64_t jobs_before_shift = jobs_before_[last_leg + 1];
    for (std::size_t k = last_leg + 1; k < n_; ++k) {
        const std::int64_t jobs = jobs_before_[k + 1] - jobs_before_shift;
        forward_sums_[k + 1] += forward_moved + shift.forward * jobs;
        backward_sums_[k + 1] += backward_moved + shift.backward * jobs;
    }
}

void CurrentSchedule::refresh_nights(const Route& r, std::size_t from) {
    const std::int64_t length = schedule_.clock().open_length;
    for (std::size_t k = from; k < n_; ++k) {
        const bool positive = schedule_.job(r[k]) > 0;
        const std::int64_t forward = work_before_[k + 1] + travel_.forward[k];
        const std::int64_t backward = -(work_before_[k] + travel_.backward[k]);
        forward_quotients_[k + 1] =
            forward_quotients_[k] + (positive ? floor_div(forward, length) : 0);
        backward_quotients_[k + 1] =
            backward_quotients_[k] + (positive ? floor_div(backward, length) : 0);
        forward_remainders_.set(
            k, positive ? static_cast<std::int32_t>(floor_mod(forward, length)) : -1);
        backward_remainders_.set(
            k, positive ? static_cast<std::int32_t>(floor_mod(backward, length)) : -1);
        const std::int64_t forwards = forward_origin(k);
        const std::int64_t backwards = backward_origin(k);
        forward_origins_[k] = Split{floor_div(forwards, length), floor_mod(forwards, length)};
        backward_origins_[k] = Split{floor_div(backwards, length), floor_mod(backwards, length)};
    }
    forward_remainders_.sort_from(from);
    backward_remainders_.sort_from(from);
    forward_bands_.count_from(from);
    backward_bands_.count_from(from);
}

// Past every window of a stretch, each work and travel in it is an action of the open clock: the
// clock's count at the end of the work at position x is c0 + P(x), with c0 the count at the
// stretch's start and P(x) the stretch's jobs and legs up to that work. Forwards,
// P(x) = F(x) - F(first) + job(first) with F(x) = work_before_[x + 1] + travel_.forward[x];
// backwards, P(x) = K - G(x) with G(x) = work_before_[x] + travel_.backward[x] and K its value
// at last + 1. A work ending at count c ends at the instant c + opens + nights_at(c) * closed
// seconds per day, with nights_at(c) = floor((c - 1) / L) for the open length L; so the
// stretch's lateness is the sum of those instants less the last window ends.
//
// The nights are floor((d + V(x)) / L) summed over the works, with V = F and d = c0 - 1 - F(first)
// + job(first) forwards, V = -G and d = c0 - 1 + K backwards. Writing V(x) = q(x) L + v(x) and
// d = e L + f with remainders in [0, L), each term is q(x) + e, plus one where v(x) + f >= L: the
// quotients are prefix sums, and the ones a count of remainders at least L - f over the stretch.
void CurrentSchedule::pass_stretch_under_hours(
    State& state, std::size_t first, std::size_t last, bool backward, NightCount* later) const {
    const OpenClock& clock = schedule_.clock();
    const std::int64_t start = clock.open_seconds(state.end);
    OpenState counted{start, state.lateness};
    pass_stretch_on_counts(counted, first, last, backward, later);
    state.lateness = counted.lateness;
    state.end = clock.instant_reached(state.end, start, counted.count);
}

void CurrentSchedule::pass_stretch_on_counts(
    OpenState& state, std::size_t first, std::size_t last, bool backward, NightCount* later) const {
    const auto [positive, origin, offsets, most] = stretch_sums(first, last, backward);
    const OpenClock& clock = schedule_.clock();
    const std::int64_t start = state.count;
    const std::int64_t days = clock.open_quotient(start);
    const std::int64_t within = start - days * clock.open_length;
    // d + 1 is the count whose nights are e; f is how far d lies past e whole open days. With
    // count = start - origin forwards and start + origin backwards, e = nights_at(count) and
    // f = count - 1 - e L; from start = days L + within and the origin's quotient and remainder
    // by L, count - 1 is (days -/+ quotient) L + (within - 1 -/+ remainder), whose second part
    // lies in [-L, 2L - 2], so one carry settles it.
    const Split& split = backward ? backward_origins_[last] : forward_origins_[first];
    const std::int64_t rest =
        backward ? within - 1 + split.remainder : within - 1 - split.remainder;
    const std::int64_t carry = rest < 0 ? -1 : rest >= clock.open_length ? 1 : 0;
    const std::int64_t whole = days + (backward ? split.quotient : -split.quotient) + carry;
    const std::int64_t part = rest - carry * clock.open_length;
    const std::vector<std::int64_t>& quotients =
        backward ? backward_quotients_ : forward_quotients_;
    std::int64_t nights = quotients[last + 1] - quotients[first] + positive * whole;
    const NightCount counted{
        first, part > 0 ? last + 1 : first, clock.open_length - part, backward};
    if (later != nullptr) {
        *later = counted;
    } else {
        nights += nights_counted(counted);
    }
    const std::int64_t ends =
        positive * start + offsets + positive * clock.opens + clock.closed_length() * nights;
    state.lateness += ends - (last_end_sums_[last + 1] - last_end_sums_[first]);
    state.count = start + most;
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
