#include "solver/fast/current_schedule.hpp"

#include "penalties/time/schedule_simulation.hpp"
#include "time/instant.hpp"

#include <algorithm>
#include <utility>

namespace ambling_heron {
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
    if (schedule.schedule_.longest_travel() <= INT32_MAX) {
        schedule.travel_copy_ = DenseCopy<std::int32_t>::make(n, [&](std::size_t a, std::size_t b) {
            return positive_seconds(scheduler.duration_matrix[a][b]);
        });
    }
    schedule.legs_.resize(n);
    schedule.before_work_.resize(n);
    schedule.after_work_.resize(n);
    schedule.before_count_.resize(n);
    schedule.suffix_last_end_.resize(n);
    schedule.late_from_.resize(n + 1);
    schedule.prefix_last_end_.resize(n);
    schedule.stretch_sums_.resize(n, schedule.schedule_.clock());
    if (schedule.stretches_ && schedule.schedule_.clock().hours) {
        schedule.stretch_sums_.resize_nights(schedule.schedule_.clock().open_length);
    }
    return schedule;
}

void CurrentSchedule::refresh(const TimeScheduler& scheduler,
                              const Route& r,
                              std::size_t from,
                              std::size_t to) {
    const ScheduleView view{*this, scheduler};
    const LegSums<std::uint64_t>::Shift shift = stretch_sums_.refresh_travel(
        r, from, to, [&](std::size_t a, std::size_t b) { return view.travel_seconds(a, b); });
    refresh_legs(view, r, from, to);
    const std::size_t met = refresh_states(view, r, from, to);
    // Only the floors under hours read the counts; they changed where the states did.
    for (std::size_t k = from; schedule_.clock().hours && k < met; ++k) {
        before_count_[k] = schedule_.clock().open_seconds(before_work_[k].end);
    }
    refresh_window_ends(r, from, to, met);
    if (!stretches_) {
        return;  // their sums could leave 64 bits
    }
    // Latest last-window ends over positions 0..k, which only stretches read: past the last
    // changed leg they cover the same set.
    std::int64_t latest = from > 0 ? prefix_last_end_[from - 1] : Instant::min_seconds;
    for (std::size_t k = from; k <= shift.last; ++k) {
        latest = std::max(latest, schedule_.last_end(r[k]));
        prefix_last_end_[k] = latest;
    }
    stretch_sums_.refresh(schedule_, r, from, shift);
}

void CurrentSchedule::refresh_legs(const ScheduleView& view,
                                   const Route& r,
                                   std::size_t from,
                                   std::size_t to) {
    // The legs that leave or enter a position from..to changed; the others are written again.
    for (std::size_t p = from > skipped_most ? from - skipped_most - 1 : 0; p <= to && p + 1 < n_;
         ++p) {
        const std::size_t last = std::min(skipped_most, n_ - p - 2);
        if (!travel_copy_.empty()) {
            const std::int32_t* row = travel_copy_.rows.data() + r[p] * n_;
            for (std::size_t k = 0; k <= last; ++k) {
                legs_[p][k] = row[r[p + k + 1]];
            }
        } else {
            for (std::size_t k = 0; k <= last; ++k) {
                legs_[p][k] = view.travel_seconds(r[p], r[p + k + 1]);
            }
        }
    }
}

std::size_t CurrentSchedule::refresh_states(const ScheduleView& view,
                                            const Route& r,
                                            std::size_t from,
                                            std::size_t to) {
    // Before `from` the schedule is as it was; it goes on from there.
    State state{route_start(view.scheduler, r[0]).seconds, 0};
    if (from > 0) {
        state = after_work_[from - 1];
        view.travel_on(state, r[from - 1], r[from]);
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
        view.work(state, r[k]);
        after_work_[k] = state;
        view.travel_on(state, r[k], k + 1 < n_ ? r[k + 1] : r[0]);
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

std::int64_t ScheduleView::candidate_travel(const Route& r, const Candidate& candidate) const {
    const std::size_t n = cache.n_;
    // Summed as the sums are, modulo 2^64: exact wherever the travel fits.
    const auto moved = [&](const auto& legs) {
        const LegSums<std::uint64_t>& travel = cache.stretch_sums_.travel();
        const std::uint64_t total = travel.forward[n - 1] + legs.from(r[n - 1], r[0]);
        return static_cast<std::int64_t>(moved_total<std::uint64_t>(
            total, travel, legs, r, candidate.move, candidate.i, candidate.j));
    };
    if (!cache.travel_copy_.empty()) {
        return moved(cache.travel_legs());
    }
    const auto leg = [&](std::size_t a, std::size_t b) {
        return static_cast<std::uint64_t>(positive_seconds(scheduler.duration_matrix[a][b]));
    };
    return moved(RowLegs<std::uint64_t, decltype(leg)>{leg, r});
}

std::int64_t
CurrentSchedule::early_rest_floor(std::size_t m, std::int64_t lead, std::int64_t lateness) const {
    if (!lipschitz_) {
        return 0;
    }
    return std::max<std::int64_t>(0, lateness - before_work_[m].lateness - lead * late_from_[m]);
}

std::int64_t CurrentSchedule::later_rest(std::size_t m, std::int64_t earliest) const {
    return later_rest(m, Reached{schedule_.clock().open_seconds(earliest), 0, 0});
}

}  // namespace ambling_heron
