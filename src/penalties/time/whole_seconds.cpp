#include "penalties/time/whole_seconds.hpp"

#include <algorithm>
#include <cmath>

namespace ambling_heron {
namespace {

// What the whole-second loop keeps of a work: its lateness. Past the last window it finishes on
// the open clock, and it passes whole days of a long work at once.
struct LatenessKeeper {
    const OpenClock& clock;
    std::int64_t last_end;
    std::int64_t& lateness;
    static constexpr bool passes_days = true;

    static bool unwindowed(std::int64_t) { return true; }
    std::int64_t finish_unwindowed(
        std::int64_t remaining, const TimeWindows*, std::int64_t current, bool, std::int64_t) {
        const std::int64_t end = clock.end_seconds(current, remaining);
        lateness += end - last_end;  // past the last window, so late
        return end;
    }
    static void passed(bool, std::int64_t, std::int64_t) {}
    static void wait(std::int64_t, std::int64_t) {}
    static void piece(bool, std::size_t, std::int64_t, std::int64_t, std::int64_t) {}
    void late(std::int64_t seconds) { lateness += seconds; }
};

// The span any permutation's schedule stays within, in seconds since 1970: from the earliest
// window start to a generous bound on how far a schedule can run past the latest window end,
// from the largest job and travel of each location, the windows it may wait for or skip, and
// nights closed.
struct TimeBounds {
    double earliest;
    double end;
};

TimeBounds time_bounds(const TimeScheduler& scheduler, std::size_t n) {
    double earliest = static_cast<double>(Instant::max_seconds);
    double latest = static_cast<double>(Instant::min_seconds);
    for (std::size_t k = 0; k < n; ++k) {
        for (const TimeWindow& window : scheduler.time_windows[k].windows) {
            earliest = std::min(earliest, static_cast<double>(window.start.seconds));
            latest = std::max(latest, static_cast<double>(window.end.seconds));
        }
    }
    const double span = latest - earliest;
    const std::optional<OperationTimes>& hours = scheduler.operation_times;
    const double day = static_cast<double>(seconds_per_day);
    const double stretch =
        hours ? 1.0 + day / static_cast<double>((hours->daily_end - hours->daily_start).seconds)
              : 1.0;
    double total = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
        const double windows = static_cast<double>(scheduler.time_windows[k].windows.size());
        const double loops = (windows + 3.0) * (windows + 3.0);
        const double job = static_cast<double>(positive_seconds(scheduler.job_durations[k]));
        double travel = 0.0;
        for (std::size_t to = 0; to < n; ++to) {
            travel = std::max(
                travel, static_cast<double>(positive_seconds(scheduler.duration_matrix[k][to])));
        }
        total +=
            loops * (span + job) * stretch + travel * stretch + (hours ? 3.0 * loops * day : 0.0);
    }
    return {earliest, latest + total + 1.0};
}

// Whether no evaluation of any permutation can leave the instant or duration range.
bool time_arithmetic_is_safe(TimeBounds bounds, std::size_t n) {
    const double lateness_sum = static_cast<double>(n) * (bounds.end - bounds.earliest);
    return bounds.earliest > static_cast<double>(Instant::min_seconds) / 2 &&
           bounds.end < static_cast<double>(Instant::max_seconds) / 2 &&
           lateness_sum < static_cast<double>(Duration::max_seconds) / 2;
}

// Whether sums over a route of instants and offsets within the bounds fit in 64 bits.
bool sums_fit(TimeBounds bounds, std::size_t n) {
    const double largest =
        std::max({std::abs(bounds.earliest), std::abs(bounds.end), bounds.end - bounds.earliest});
    return 4.0 * static_cast<double>(n) * largest < 1e18;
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
        const auto& row = scheduler.duration_matrix[k];
        const auto& windows = scheduler.time_windows[k].windows;
        if (row.size() < n || windows.empty() || !has_no_fraction(scheduler.job_durations[k]) ||
            !std::all_of(
                row.begin(), row.begin() + static_cast<std::ptrdiff_t>(n), has_no_fraction)) {
            return std::nullopt;
        }
    }
    const TimeBounds bounds = time_bounds(scheduler, n);
    if (!time_arithmetic_is_safe(bounds, n)) {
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
    schedule.clock_ = OpenClock::of(hours);
    schedule.route_sums_fit_ = sums_fit(bounds, n);
    return schedule;
}

void WholeSecondSchedule::work(WholeSecondState& state,
                               const TimeScheduler& scheduler,
                               std::size_t loc) const {
    const std::int64_t last_end = last_end_[loc];
    const std::int64_t job = job_[loc];
    if (job == 0) {
        return;
    }
    LatenessKeeper keep{clock_, last_end, state.lateness};
    if (state.end > last_end) {
        // Past every window at once, without asking them.
        state.end = keep.finish_unwindowed(job, nullptr, state.end, false, 0);
        return;
    }
    state.end = simulate_action<WholeSeconds>(
        job, &scheduler.time_windows[loc], scheduler.operation_times, state.end, false, loc, keep);
}

}  // namespace ambling_heron
