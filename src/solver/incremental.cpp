#include "solver/incremental.hpp"

#include "error.hpp"

#include <algorithm>
#include <cmath>

namespace ambling_heron {
namespace {

// The total of a closed tour after the move, from the prefix sums of current's legs driven
// forwards and backwards. Only the legs touching positions i..j change; sums wrap modulo the
// type's range on the way, which leaves the exact result whenever the true total fits.
template <class Total, class Cost>
Total moved_total(Total total,
                  const std::vector<Total>& forward,
                  const std::vector<Total>& backward,
                  Cost cost,
                  const Route& r,
                  MoveShape shape,
                  std::size_t i,
                  std::size_t j) {
    const std::size_t n = r.size();
    const auto fw = [&](std::size_t a, std::size_t b) { return Total(forward[b] - forward[a]); };
    const std::size_t length = j - i + 1;
    Total inside = 0;
    std::size_t first = 0;  // positions of current now at i and at j
    std::size_t last = 0;
    switch (shape.kind) {
    case MoveShape::Kind::reverse:
        inside = Total(backward[j] - backward[i]);
        first = j;
        last = i;
        break;
    case MoveShape::Kind::swap:
        inside = length == 2
                     ? cost(r[j], r[i])
                     : Total(cost(r[j], r[i + 1]) + fw(i + 1, j - 1) + cost(r[j - 1], r[i]));
        first = j;
        last = i;
        break;
    case MoveShape::Kind::rotate_left:
        if (shape.k == length) {
            return total;
        }
        inside = Total(fw(i + shape.k, j) + cost(r[j], r[i]) + fw(i, i + shape.k - 1));
        first = i + shape.k;
        last = i + shape.k - 1;
        break;
    case MoveShape::Kind::rotate_right:
        if (shape.k == length) {
            return total;
        }
        inside = Total(fw(j - shape.k + 1, j) + cost(r[j], r[i]) + fw(i, j - shape.k));
        first = j - shape.k + 1;
        last = j - shape.k;
        break;
    }
    if (i == 0 && j == n - 1) {
        // The segment is the whole tour: only the closing leg joins its new ends.
        return Total(inside + cost(r[last], r[first]));
    }
    const std::size_t before = i == 0 ? n - 1 : i - 1;
    const std::size_t after = j == n - 1 ? 0 : j + 1;
    const Total old_legs = Total(fw(i, j) + cost(r[before], r[i]) + cost(r[j], r[after]));
    const Total new_legs = Total(inside + cost(r[before], r[first]) + cost(r[last], r[after]));
    return Total(total - old_legs + new_legs);
}

std::int64_t positive_seconds(Duration d) {
    return d.seconds > 0 ? d.seconds : 0;
}

// Whether no evaluation of any permutation can leave the instant or duration range: a generous
// bound on how far a schedule can run past the latest window, from the largest job and travel
// of each location, the windows it may wait for or skip, and nights closed.
bool time_arithmetic_is_safe(const TimeScheduler& scheduler, std::size_t n) {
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
    const double end = latest + total + 1.0;
    const double lateness_sum = static_cast<double>(n) * (end - earliest);
    return earliest > static_cast<double>(Instant::min_seconds) / 2 &&
           end < static_cast<double>(Instant::max_seconds) / 2 &&
           lateness_sum < static_cast<double>(Duration::max_seconds) / 2;
}

bool has_no_fraction(Duration d) {
    return d.nanos == 0;
}

}  // namespace

MoveShape MoveShape::of(LocalMove move) {
    if (move == reverse_segment) {
        return {Kind::reverse, 0};
    }
    if (move == swap_positions) {
        return {Kind::swap, 0};
    }
    if (move == rotate_left_1 || move == rotate_left_2 || move == rotate_left_3) {
        return {Kind::rotate_left, move == rotate_left_1 ? 1u : move == rotate_left_2 ? 2u : 3u};
    }
    AH_CHECK(move == rotate_right_1 || move == rotate_right_2 || move == rotate_right_3);
    return {Kind::rotate_right, move == rotate_right_1 ? 1u : move == rotate_right_2 ? 2u : 3u};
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
    } else {
        if (scheduler->duration_matrix.size() < n || scheduler->job_durations.size() < n ||
            scheduler->time_windows.size() < n) {
            return std::nullopt;
        }
        for (std::size_t k = 0; k < n; ++k) {
            const auto& row = scheduler->duration_matrix[k];
            const auto& windows = scheduler->time_windows[k].windows;
            if (row.size() < n || windows.empty() ||
                !has_no_fraction(scheduler->job_durations[k]) ||
                !std::all_of(row.begin(), row.begin() + n, has_no_fraction)) {
                return std::nullopt;
            }
        }
        if (!time_arithmetic_is_safe(*scheduler, n)) {
            return std::nullopt;
        }
        // Whole seconds throughout, so that actions without windows ahead take the closed form.
        const auto& hours = scheduler->operation_times;
        if (hours && (hours->daily_start.nanos != 0 || hours->daily_end.nanos != 0)) {
            return std::nullopt;
        }
        for (std::size_t k = 0; k < n; ++k) {
            for (const TimeWindow& window : scheduler->time_windows[k].windows) {
                if (window.start.nanos != 0 || window.end.nanos != 0) {
                    return std::nullopt;
                }
            }
            evaluator.last_end_.push_back(scheduler->time_windows[k].windows.back().end);
        }
        evaluator.clock_ = OpenClock::of(hours);
        evaluator.timed_ = true;
        evaluator.travel_forward_.resize(n);
        evaluator.travel_backward_.resize(n);
        evaluator.before_work_.resize(n);
        evaluator.after_work_.resize(n);
        evaluator.suffix_last_end_.resize(n);
    }
    evaluator.forward_.resize(n);
    evaluator.backward_.resize(n);
    return evaluator;
}

void IncrementalEvaluator::refresh(const Penalizer& penalizer, const Solution& current) {
    const Route& r = current.route;
    const DistanceMatrix& matrix = penalizer.distance_matrix();
    for (std::size_t k = 1; k < n_; ++k) {
        forward_[k] = forward_[k - 1] + matrix.rows[r[k - 1]][r[k]];
        backward_[k] = backward_[k - 1] + matrix.rows[r[k]][r[k - 1]];
    }
    if (!timed_) {
        return;
    }
    const TimeScheduler& scheduler = *penalizer.time_scheduler();
    const auto& travel = scheduler.duration_matrix;
    for (std::size_t k = 1; k < n_; ++k) {
        travel_forward_[k] = travel_forward_[k - 1] + positive_seconds(travel[r[k - 1]][r[k]]);
        travel_backward_[k] = travel_backward_[k - 1] + positive_seconds(travel[r[k]][r[k - 1]]);
    }
    State state{scheduler.time_windows[r[0]].windows[0].start, {}};
    for (std::size_t k = 0; k < n_; ++k) {
        before_work_[k] = state;
        work(state, scheduler, r[k]);
        after_work_[k] = state;
        travel_on(state, scheduler, r[k], k + 1 < n_ ? r[k + 1] : r[0]);
    }
    Instant latest{Instant::min_seconds, 0};
    for (std::size_t k = n_; k-- > 0;) {
        latest = std::max(latest, scheduler.time_windows[r[k]].windows.back().end);
        suffix_last_end_[k] = latest;
    }
}

// Both as run_action would do them; the checks that pick its closed form are made here from
// what make established once (whole seconds) and the location's last window end.
void IncrementalEvaluator::work(State& state,
                                const TimeScheduler& scheduler,
                                std::size_t loc) const {
    const Duration job = scheduler.job_durations[loc];
    if (state.end > last_end_[loc]) {
        if (job.is_positive()) {
            state.end = unwindowed_action(
                job, &scheduler.time_windows[loc], clock_, state.end, false, state.sums);
        }
        return;
    }
    state.end = run_action(job,
                           &scheduler.time_windows[loc],
                           scheduler.operation_times,
                           state.end,
                           false,
                           loc,
                           state.sums,
                           nullptr);
}

void IncrementalEvaluator::travel_on(State& state,
                                     const TimeScheduler& scheduler,
                                     std::size_t loc,
                                     std::size_t next) const {
    const Duration travel = scheduler.duration_matrix[loc][next];
    if (travel.is_positive()) {
        state.end = unwindowed_action(travel, nullptr, clock_, state.end, true, state.sums);
    }
}

std::uint64_t IncrementalEvaluator::candidate_distance(const Penalizer& penalizer,
                                                       const Route& route,
                                                       MoveShape shape,
                                                       std::size_t i,
                                                       std::size_t j) const {
    const auto& rows = penalizer.distance_matrix().rows;
    const std::uint64_t total = forward_[n_ - 1] + rows[route[n_ - 1]][route[0]];
    return moved_total<std::uint64_t>(
        total,
        forward_,
        backward_,
        [&](std::size_t a, std::size_t b) { return rows[a][b]; },
        route,
        shape,
        i,
        j);
}

bool IncrementalEvaluator::improves(const Penalizer& penalizer,
                                    const Solution& current,
                                    MoveShape shape,
                                    std::size_t i,
                                    std::size_t j) const {
    if (timed_) {
        return timed_improves(penalizer, current, shape, i, j);
    }
    return candidate_distance(penalizer, current.route, shape, i, j) < current.distance;
}

bool IncrementalEvaluator::timed_improves(const Penalizer& penalizer,
                                          const Solution& current,
                                          MoveShape shape,
                                          std::size_t i,
                                          std::size_t j) const {
    const TimeScheduler& scheduler = *penalizer.time_scheduler();
    const Route& r = current.route;
    const TimeReport& now = *current.time_report;
    const auto location = [&](std::size_t p) {
        return p >= i && p <= j ? r[shape.source(i, j, p)] : r[p];
    };

    // Traveling time is the sum of the positive leg durations, whatever the schedule.
    const auto& travel = scheduler.duration_matrix;
    const std::int64_t travel_total =
        travel_forward_[n_ - 1] + positive_seconds(travel[r[n_ - 1]][r[0]]);
    const std::int64_t candidate_travel = moved_total<std::int64_t>(
        travel_total,
        travel_forward_,
        travel_backward_,
        [&](std::size_t a, std::size_t b) { return positive_seconds(travel[a][b]); },
        r,
        shape,
        i,
        j);
    const Duration travel_now = now.traveling_time;
    // Lateness only grows along a route: once a bound on it reaches current's and the travel is
    // longer, or passes current's, the candidate cannot be better.
    const auto hopeless = [&](Duration lateness_bound) {
        return lateness_bound > now.lateness ||
               (lateness_bound == now.lateness &&
                Duration::of_seconds(candidate_travel) > travel_now);
    };

    Instant start = now.start_time;
    State state;
    if (i == 0) {
        start = scheduler.time_windows[location(0)].windows[0].start;
        state.end = start;
    } else {
        state = after_work_[i - 1];
        if (hopeless(state.sums.lateness)) {
            return false;
        }
        travel_on(state, scheduler, r[i - 1], location(i));
    }
    Instant end{};
    bool spliced = false;
    for (std::size_t m = i; m < n_; ++m) {
        if (m > j) {
            // From here on the candidate visits what current visits, in the same order.
            const State& reference = before_work_[m];
            if (i > 0 && state.end == reference.end) {
                // Same instant, same rest of the tour: the rest of current's schedule applies.
                state.sums.lateness += now.lateness - reference.sums.lateness;
                state.sums.working += now.working_time - reference.sums.working;
                state.sums.waiting += now.waiting_time - reference.sums.waiting;
                state.sums.traveling += now.traveling_time - reference.sums.traveling;
                end = now.end_time;
                spliced = true;
                break;
            }
            // Past every window of the rest, a later start can only add lateness.
            if (reference.end > suffix_last_end_[m] && state.end > reference.end &&
                hopeless(state.sums.lateness + (now.lateness - reference.sums.lateness))) {
                return false;
            }
        }
        if (hopeless(state.sums.lateness)) {
            return false;
        }
        const std::size_t loc = location(m);
        work(state, scheduler, loc);
        travel_on(state, scheduler, loc, location(m + 1 < n_ ? m + 1 : 0));
    }
    if (!spliced) {
        end = state.end;
    }
    TimeReport report;
    report.start_time = start;
    report.end_time = end;
    report.duration = end - start;
    report.lateness = state.sums.lateness;
    report.working_time = state.sums.working;
    report.waiting_time = state.sums.waiting;
    report.traveling_time = state.sums.traveling;

    const bool figures_tie =
        report.lateness == now.lateness && report.traveling_time == now.traveling_time &&
        report.duration == now.duration && report.waiting_time == now.waiting_time;
    if (!figures_tie) {
        return penalizer.is_better(&report, 0, false, current);
    }
    if (exact_distance_) {
        return penalizer.is_better(
            &report, candidate_distance(penalizer, r, shape, i, j), false, current);
    }
    // Sums may saturate: walk the candidate's legs as a full evaluation would.
    const auto& rows = penalizer.distance_matrix().rows;
    TourDistance tour;
    for (std::size_t k = 0; k < n_; ++k) {
        const std::uint64_t leg = rows[location(k)][location(k + 1 < n_ ? k + 1 : 0)];
        tour.overflow = __builtin_add_overflow(tour.distance, leg, &tour.distance) || tour.overflow;
    }
    if (tour.overflow) {
        tour.distance = UINT64_MAX;
    }
    return penalizer.is_better(&report, tour.distance, tour.overflow, current);
}

}  // namespace ambling_heron
