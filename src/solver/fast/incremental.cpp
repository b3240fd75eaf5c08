#include "solver/fast/incremental.hpp"

#include "error.hpp"
#include "solver/fast/late_scan.hpp"
#include "solver/fast/moved_behind.hpp"
#include "solver/fast/timed_candidate.hpp"

#include <algorithm>
#include <type_traits>
#include <utility>

namespace ambling_heron {
IncrementalEvaluator::IncrementalEvaluator(const Penalizer& penalizer,
                                           TourLength length,
                                           std::optional<CurrentSchedule> schedule,
                                           std::optional<TourLength> travel,
                                           std::optional<WindowOrder> order,
                                           std::optional<WideTourLength> wide,
                                           Solution current)
    : penalizer_(&penalizer)
    , current_(std::move(current))
    , length_(std::move(length))
    , schedule_(std::move(schedule))
    , travel_(std::move(travel))
    , order_(std::move(order))
    , wide_(std::move(wide)) {
    refresh();
}

std::optional<IncrementalEvaluator> IncrementalEvaluator::make(const Penalizer& penalizer,
                                                               Solution current) {
    const std::optional<TimeScheduler>& scheduler = penalizer.time_scheduler();
    std::optional<TourLength> length = TourLength::make(penalizer.distance_matrix(), !scheduler);
    if (!length) {
        return std::nullopt;
    }
    const std::size_t n = penalizer.distance_matrix().row_count();
    std::optional<CurrentSchedule> schedule;
    std::optional<TourLength> travel;
    std::optional<WindowOrder> order;
    std::optional<WideTourLength> wide;
    if (scheduler) {
        schedule = CurrentSchedule::make(*scheduler, n);
        if (!schedule) {
            return std::nullopt;
        }
        if (!schedule->travel_copy().empty()) {
            travel = TourLength::make_over(schedule->travel_copy());
        }
        order = WindowOrder::make(schedule->schedule(), n);
    } else if (!length->dense()) {
        // The rows are as long as TourLength found them.
        wide = WideTourLength::make(penalizer.distance_matrix());
    }
    return IncrementalEvaluator(penalizer,
                                std::move(*length),
                                std::move(schedule),
                                std::move(travel),
                                std::move(order),
                                std::move(wide),
                                std::move(current));
}

void IncrementalEvaluator::reset(Solution current) {
    current_ = std::move(current);
    refresh();
}

void IncrementalEvaluator::refresh(std::size_t from, std::size_t to) {
    found_.on = false;
    length_.refresh(penalizer_->distance_matrix(), current_.route, from, to);
    rotation_prefix_.forget();
    if (wide_) {
        wide_->refresh(penalizer_->distance_matrix(), current_.route, from, to);
    }
    if (travel_) {
        travel_->floors_stale_from(from);
    }
    if (order_) {
        order_->refresh(current_.route, from, to);
    }
    if (schedule_) {
        schedule_->refresh(*penalizer_->time_scheduler(), current_.route, from, to);
    }
}

void IncrementalEvaluator::accept(const Candidate& candidate) {
    const auto [move, i, j] = candidate;
    if (!length_.exact()) {
        // A tour's sum may saturate: evaluate it in full, as the rest of this case does.
        move(current_.route, i, j);
        current_ = penalizer_->penalize(std::move(current_.route), false);
        refresh();
        return;
    }
    const std::uint64_t distance =
        length_.candidate_distance(penalizer_->distance_matrix(), current_.route, candidate);
    std::optional<TimeReport> report;
    if (found_.on && found_.candidate == candidate) {
        report = std::move(found_.report);
    } else if (schedule_) {
        report = candidate_report(candidate);
    }
    move(current_.route, i, j);
    current_.distance = distance;
    current_.distance_overflow = false;
    if (report) {
        current_.time_report = std::move(*report);
    }
    refresh(i, j);
}

std::size_t IncrementalEvaluator::first_improving(LocalMove move,
                                                  std::size_t i,
                                                  std::size_t from,
                                                  std::size_t to) {
    if (length_.dense()) {
        return length_.first_shorter(current_.route, current_.distance, move, i, from, to);
    }
    if (wide_) {
        return wide_->first_shorter(
            penalizer_->distance_matrix(), current_.route, move, i, from, to);
    }
    if (!schedule_) {
        // Distances alone whose legs need 64 bits: each candidate judged in turn.
        return LateScan<Judge>::first_judged(
            Judge{*this}, current_.route.size(), move, i, from, to);
    }
    if (!order_) {
        return first_timed(move, i, from, to);
    }
    // From the first candidate that the order of windows shows later than current on, every one
    // is: the works before i are current's, and one in the segment is late by more than the
    // rest of current's lateness. Not better.
    const std::int64_t slack =
        current_.time_report->lateness.seconds - schedule_->before_work(i).lateness;
    std::size_t late = order_->first_late(move, i, from, to, slack);
    if (late > from && current_.time_report->lateness != Duration{}) {
        // And from the first candidate whose works put behind a later location are later than
        // current on (the scans on time stop at their travel's bounds).
        late = first_late_behind(
            *schedule_, *order_, move, i, from, late, current_.time_report->lateness.seconds);
    }
    if (late == from) {
        return to;
    }
    const std::size_t found = first_timed(move, i, from, late);
    return found < late ? found : to;
}

std::size_t
IncrementalEvaluator::first_timed(LocalMove move, std::size_t i, std::size_t from, std::size_t to) {
    if (travel_ && current_.time_report->lateness == Duration{}) {
        return first_improving_on_time(move, i, from, to);
    }
    // Under hours, with stretches, the floors pass the clock's counts: scans of their own, apart
    // from the ones on instants, so that each inlines its one kind of floor.
    if (schedule_->stretches() && schedule_->schedule().clock().hours) {
        return first_improving_on_counts(move, i, from, to);
    }
    return late_scan().first<false>(rotation_prefix_, move, i, from, to);
}

std::size_t IncrementalEvaluator::first_improving_on_time(LocalMove move,
                                                          std::size_t i,
                                                          std::size_t from,
                                                          std::size_t to) {
    // A candidate of more travel than current's is not better: it is late, or on time and
    // travels longer. The rest are judged in order, in the scan.
    struct Context {
        const IncrementalEvaluator& evaluator;
        LocalMove move;
        std::size_t i;
    } context{*this, move, i};
    const TourLength::Judge judge{[](const void* c, std::size_t j) {
                                      const auto& [evaluator, move, i] =
                                          *static_cast<const Context*>(c);
                                      return evaluator.floor_then_improves(move, i, j);
                                  },
                                  &context};
    const auto travel = static_cast<std::uint64_t>(current_.time_report->traveling_time.seconds);
    return travel_->first_shorter(
        current_.route, travel + 1, move, i, from, to, judge, schedule_->travel_legs());
}

bool IncrementalEvaluator::floor_then_improves(LocalMove move, std::size_t i, std::size_t j) const {
    if (!schedule_->stretches()) {
        return improves({move, i, j});
    }
    // Floors on instants: the floors on counts are compiled for the late scans alone (see
    // LateScan).
    const LateScan<Judge> scan = late_scan();
    return with_kind(move.kind, [&](auto kind) {
        return scan.floor_then_improves<decltype(kind)::value, false>(move, i, j);
    });
}

bool IncrementalEvaluator::improves(const Candidate& candidate) const {
    if (schedule_) {
        return timed_improves(candidate);
    }
    if (wide_) {
        const DistanceMatrix& matrix = penalizer_->distance_matrix();
        return wide_->candidate_rank(matrix, current_.route, candidate) <
               wide_->current_rank(matrix, current_.route);
    }
    return length_.candidate_distance(penalizer_->distance_matrix(), current_.route, candidate) <
           current_.distance;
}

TimeReport IncrementalEvaluator::candidate_report(const Candidate& candidate) const {
    AH_CHECK(schedule_);
    const ScheduleView view = schedule_view();
    Cut no_cut{false, 0, 0, view.candidate_travel(current_.route, candidate)};
    return *TimedCandidate(view, current_, candidate).report(no_cut);
}

bool IncrementalEvaluator::timed_improves(const Candidate& candidate) const {
    Cut cut = Cut::improving(*current_.time_report);
    return report_improves(candidate,
                           TimedCandidate(schedule_view(), current_, candidate).report(cut));
}

bool IncrementalEvaluator::better(const Candidate& candidate, const TimeReport& report) const {
    if (const auto order = Penalizer::compare_time_figures(report, *current_.time_report);
        order != 0) {
        return order < 0 && found(candidate, report);
    }
    // Every time figure ties: distance decides.
    const DistanceMatrix& matrix = penalizer_->distance_matrix();
    if (length_.exact()) {
        return length_.candidate_distance(matrix, current_.route, candidate) < current_.distance &&
               found(candidate, report);
    }
    // Sums may saturate: walk the candidate's legs as a full evaluation would.
    const auto location = [&](std::size_t k) { return candidate.location(current_.route, k); };
    const TourDistance tour = closed_tour_distance(
        current_.route.size(), location(0), location, [&](std::size_t a, std::size_t b) {
            return matrix.rows[a][b];
        });
    return Penalizer::compare_distances(
               tour.distance, tour.overflow, current_.distance, current_.distance_overflow) < 0 &&
           found(candidate, report);
}

bool IncrementalEvaluator::found(const Candidate& candidate, const TimeReport& report) const {
    found_.on = true;
    found_.candidate = candidate;
    found_.report = report;
    return true;
}

}  // namespace ambling_heron
