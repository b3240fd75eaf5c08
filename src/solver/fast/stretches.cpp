#include "solver/fast/stretches.hpp"

#include "time/instant.hpp"

namespace ambling_heron {

void Stretches::resize(std::size_t n, const OpenClock& clock) {
    n_ = n;
    clock_ = clock;
    travel_.resize(n);
    for (auto* sums :
         {&work_before_, &jobs_before_, &last_end_sums_, &forward_sums_, &backward_sums_}) {
        sums->resize(n + 1);
    }
}

void Stretches::resize_nights(std::int64_t open_length) {
    forward_quotients_.resize(n_ + 1);
    backward_quotients_.resize(n_ + 1);
    forward_origins_.resize(n_);
    backward_origins_.resize(n_);
    forward_remainders_.resize(n_);
    backward_remainders_.resize(n_);
    forward_bands_.resize(n_, open_length);
    backward_bands_.resize(n_, open_length);
}

void Stretches::refresh(const WholeSecondSchedule& schedule,
                        const Route& r,
                        std::size_t from,
                        const LegSums<std::uint64_t>::Shift& shift) {
    refresh_sums(schedule, r, from, shift);
    if (schedule.clock().hours) {
        refresh_nights(schedule, r, from);
    }
}

void Stretches::refresh_sums(const WholeSecondSchedule& schedule,
                             const Route& r,
                             std::size_t from,
                             const LegSums<std::uint64_t>::Shift& shift) {
    // Past the last changed leg, the prefix sums of positions cover the same set of jobs and
    // their last window ends; the offsets' sums move by their legs' shift at every positive job.
    const std::size_t last_leg = shift.last;
    const std::int64_t old_forward_sum = forward_sums_[last_leg + 1];
    const std::int64_t old_backward_sum = backward_sums_[last_leg + 1];
    for (std::size_t k = from; k <= last_leg; ++k) {
        const std::size_t loc = r[k];
        const std::int64_t job = schedule.job(loc);
        const bool positive = job > 0;
        work_before_[k + 1] = work_before_[k] + job;
        jobs_before_[k + 1] = jobs_before_[k] + (positive ? 1 : 0);
        last_end_sums_[k + 1] = last_end_sums_[k] + (positive ? schedule.last_end(loc) : 0);
        forward_sums_[k + 1] =
            forward_sums_[k] + (positive ? work_before_[k + 1] + travel_forward(k) : 0);
        backward_sums_[k + 1] =
            backward_sums_[k] + (positive ? work_before_[k] + travel_backward(k) : 0);
    }
    const std::int64_t forward_moved = forward_sums_[last_leg + 1] - old_forward_sum;
    const std::int64_t backward_moved = backward_sums_[last_leg + 1] - old_backward_sum;
    const std::int64_t jobs_before_shift = jobs_before_[last_leg + 1];
    for (std::size_t k = last_leg + 1; k < n_; ++k) {
        const std::int64_t jobs = jobs_before_[k + 1] - jobs_before_shift;
        forward_sums_[k + 1] += forward_moved + static_cast<std::int64_t>(shift.forward) * jobs;
        backward_sums_[k + 1] += backward_moved + static_cast<std::int64_t>(shift.backward) * jobs;
    }
}

void Stretches::refresh_nights(const WholeSecondSchedule& schedule,
                               const Route& r,
                               std::size_t from) {
    const std::int64_t length = schedule.clock().open_length;
    for (std::size_t k = from; k < n_; ++k) {
        const bool positive = schedule.job(r[k]) > 0;
        const std::int64_t forward = work_before_[k + 1] + travel_forward(k);
        const std::int64_t backward = -(work_before_[k] + travel_backward(k));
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
// P(x) = F(x) - F(first) + job(first) with F(x) = work_before_[x + 1] + travel_forward(x);
// backwards, P(x) = K - G(x) with G(x) = work_before_[x] + travel_backward(x) and K its value
// at last + 1. A work ending at count c ends at the instant c + opens + nights_at(c) * closed
// seconds per day, with nights_at(c) = floor((c - 1) / L) for the open length L; so the
// stretch's lateness is the sum of those instants less the last window ends.
//
// The nights are floor((d + V(x)) / L) summed over the works, with V = F and d = c0 - 1 - F(first)
// + job(first) forwards, V = -G and d = c0 - 1 + K backwards. Writing V(x) = q(x) L + v(x) and
// d = e L + f with remainders in [0, L), each term is q(x) + e, plus one where v(x) + f >= L: the
// quotients are prefix sums, and the ones a count of remainders at least L - f over the stretch.
void Stretches::pass_under_hours(
    State& state, std::size_t first, std::size_t last, bool backward, NightCount* later) const {
    const std::int64_t start = clock_.open_seconds(state.end);
    OpenState counted{start, state.lateness};
    pass_on_counts(counted, first, last, backward, later);
    state.lateness = counted.lateness;
    state.end = clock_.instant_reached(state.end, start, counted.count);
}

void Stretches::pass_on_counts(
    OpenState& state, std::size_t first, std::size_t last, bool backward, NightCount* later) const {
    const auto [positive, origin, offsets, most] = stretch_sums(first, last, backward);
    const std::int64_t start = state.count;
    const std::int64_t days = clock_.open_quotient(start);
    const std::int64_t within = start - days * clock_.open_length;
    // d + 1 is the count whose nights are e; f is how far d lies past e whole open days. With
    // count = start - origin forwards and start + origin backwards, e = nights_at(count) and
    // f = count - 1 - e L; from start = days L + within and the origin's quotient and remainder
    // by L, count - 1 is (days -/+ quotient) L + (within - 1 -/+ remainder), whose second part
    // lies in [-L, 2L - 2], so one carry settles it.
    const Split& split = backward ? backward_origins_[last] : forward_origins_[first];
    const std::int64_t rest =
        backward ? within - 1 + split.remainder : within - 1 - split.remainder;
    const std::int64_t carry = rest < 0 ? -1 : rest >= clock_.open_length ? 1 : 0;
    const std::int64_t whole = days + (backward ? split.quotient : -split.quotient) + carry;
    const std::int64_t part = rest - carry * clock_.open_length;
    const std::vector<std::int64_t>& quotients =
        backward ? backward_quotients_ : forward_quotients_;
    std::int64_t nights = quotients[last + 1] - quotients[first] + positive * whole;
    const NightCount counted{
        first, part > 0 ? last + 1 : first, clock_.open_length - part, backward};
    if (later != nullptr) {
        *later = counted;
    } else {
        nights += nights_counted(counted);
    }
    const std::int64_t ends =
        positive * start + offsets + positive * clock_.opens + clock_.closed_length() * nights;
    state.lateness += ends - (last_end_sums_[last + 1] - last_end_sums_[first]);
    state.count = start + most;
}

}  // namespace ambling_heron
