#include "penalties/time/whole_seconds.hpp"

#include <algorithm>

namespace ambling_heron {
namespace {

// How far any permutation's schedule can reach, in seconds since 1970. Let `earliest` and
// `latest` be the earliest window start and the latest window end over the locations, span their
// difference, and S = ceil(86400 / open seconds per day) (1 without hours). A schedule starts at
// a window start, so at or before `latest`, and never goes back. Take one action from t:
//
// - A travel waits for no window: the open clock ends it by t + S * T + 86400 (t + T without
//   hours), T its length.
// - A work of length J asks the windows while its instant lies at or before the end of its
//   list's last window, so at or before `latest`. A wait for a window leads to a window's start;
//   a skip leads to a window's start, or to an end-if-done-now that a window answered for; both
//   lie at or before `latest`. A work that would end after the last window waits once more, at
//   most the span. So the loop leaves the windows behind by latest + span + 86400 (after a
//   night's wait or an open piece), and the rest goes on the open clock: the work ends by
//   max(t, C) + S * J + 86400 with C = latest + span + 86400, or by max(t, C) + J with
//   C = latest + span without hours. Every instant the loop asks about on the way (the end if
//   done now, the days it passes at once) lies before that end.
//
// So from a bound B on where the schedule has got to, each location moves it to at most
// max(B, C) + S * (J + T) + 2 * 86400 (max(B, C) + J + T without hours), J its job and T its
// longest travel out. The start lies before C, and a bound of C plus some X gives one of C plus
// X and the location's term: the schedule ends by C plus one such term per location, the span
// counted once however many locations there are. Its figures are spans within [earliest, that
// end]; the lateness sums one such span per work.
struct TimeBounds {
    std::int64_t earliest = 0;
    std::int64_t end = 0;
    bool in_range = false;     // end fits an instant and n spans up to it fit a duration
    bool whole = true;         // no travel of the matrix has a fraction of a second
    std::int64_t longest = 0;  // the longest travel, where zero or less counts as none
};

// a + b * c, saturated at `cap`; all of them non-negative.
std::int64_t add_product(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t cap) {
    std::int64_t product = 0;
    std::int64_t sum = 0;
    if (__builtin_mul_overflow(b, c, &product) || __builtin_add_overflow(a, product, &sum) ||
        sum > cap) {
        return cap;
    }
    return sum;
}

TimeBounds time_bounds(const TimeScheduler& scheduler, std::size_t n) {
    TimeBounds bounds;
    bounds.earliest = Instant::max_seconds;
    std::int64_t latest = Instant::min_seconds;
    for (std::size_t k = 0; k < n; ++k) {
        for (const TimeWindow& window : scheduler.time_windows[k].windows) {
            bounds.earliest = std::min(bounds.earliest, window.start.seconds);
            latest = std::max(latest, window.end.seconds);
        }
    }
    const std::int64_t span = latest - bounds.earliest;  // both within the instant range
    const std::optional<OperationTimes>& hours = scheduler.operation_times;
    const std::int64_t open = hours ? (hours->daily_end - hours->daily_start).seconds : 0;
    const std::int64_t stretch = hours ? (seconds_per_day + open - 1) / open : 1;
    const std::int64_t night = hours ? seconds_per_day : 0;
    // Past the instant range means out of range; the cap keeps the sums far inside 64 bits.
    const std::int64_t cap = Instant::max_seconds + 1;
    std::int64_t end = add_product(latest, 1, span + night, cap);
    for (std::size_t k = 0; k < n && end < cap; ++k) {
        // One pass over the row: its longest travel, and whether every travel is whole seconds.
        std::int64_t travel = 0;
        std::int32_t nanos = 0;
        for (std::size_t to = 0; to < n; ++to) {
            const Duration d = scheduler.duration_matrix[k][to];
            travel = std::max(travel, positive_seconds(d));
            nanos |= d.nanos;
        }
        bounds.whole = bounds.whole && nanos == 0;
        bounds.longest = std::max(bounds.longest, travel);
        std::int64_t lengths = 0;
        if (__builtin_add_overflow(
                positive_seconds(scheduler.job_durations[k]), travel, &lengths)) {
            return bounds;
        }
        end = add_product(end, stretch, lengths, cap);
        end = add_product(end, 2, night, cap);
    }
    bounds.end = end;
    std::int64_t sums = 0;
    bounds.in_range =
        end <= Instant::max_seconds &&
        !__builtin_mul_overflow(static_cast<std::int64_t>(n), end - bounds.earliest, &sums) &&
        sums <= Duration::max_seconds;
    return bounds;
}

// Whether sums over a route of instants and spans within the bounds fit in 64 bits, with room
// for the four kinds of sums the fast evaluator keeps (a quarter of 10^18 each).
bool sums_fit(TimeBounds bounds, std::size_t n) {
    const std::int64_t largest =
        std::max({-bounds.earliest, bounds.end, bounds.end - bounds.earliest});
    std::int64_t sums = 0;
    return !__builtin_mul_overflow(static_cast<std::int64_t>(n), largest, &sums) &&
           sums < 250'000'000'000'000'000;
}

bool has_no_fraction(Duration d) {
    return d.nanos == 0;
}

}  // namespace

std::optional<WholeSecondSchedule> WholeSecondSchedule::make(const TimeScheduler& scheduler,
                                                             std::size_t n) {
    if (scheduler.duration_matrix.size() < n || scheduler.job_durations.size() < n ||
        scheduler.time_windows.size() < n) {
        return std::nullopt;
    }
    for (std::size_t k = 0; k < n; ++k) {
        const auto& windows = scheduler.time_windows[k].windows;
        if (scheduler.duration_matrix.row_size(k) < n || windows.empty() ||
            !has_no_fraction(scheduler.job_durations[k])) {
            return std::nullopt;
        }
    }
    // The bounds read every travel once, and say whether all are whole seconds: where they stop
    // early, out of range, there is no schedule either way.
    const TimeBounds bounds = time_bounds(scheduler, n);
    if (!bounds.in_range || !bounds.whole) {
        return std::nullopt;
    }
    // Whole seconds throughout, so that actions without windows ahead take the closed form.
    const auto& hours = scheduler.operation_times;
    if (hours && (hours->daily_start.nanos != 0 || hours->daily_end.nanos != 0)) {
        return std::nullopt;
    }
    WholeSecondSchedule schedule;
    for (std::size_t k = 0; k < n; ++k) {
        for (const TimeWindow& window : scheduler.time_windows[k].windows) {
            if (window.start.nanos != 0 || window.end.nanos != 0) {
                return std::nullopt;
            }
        }
        schedule.last_end_.push_back(scheduler.time_windows[k].windows.back().end.seconds);
        schedule.job_.push_back(positive_seconds(scheduler.job_durations[k]));
    }
    schedule.hours_ = Hours(hours);
    schedule.route_sums_fit_ = sums_fit(bounds, n);
    schedule.longest_travel_ = bounds.longest;
    schedule.monotone_ = true;
    for (std::size_t k = 0; k < n; ++k) {
        const auto& windows = scheduler.time_windows[k].windows;
        const bool fits = windows.size() == 1 &&
                          schedule.job_[k] <= windows[0].end.seconds - windows[0].start.seconds;
        schedule.monotone_ = schedule.monotone_ && fits;
        schedule.fitting_start_.push_back(
            fits && !hours && schedule.job_[k] > 0 ? windows[0].start.seconds : no_fitting_window);
    }
    return schedule;
}

}  // namespace ambling_heron
