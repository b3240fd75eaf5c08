// Incremental and full evaluation must make the same decisions: the same best route, figures
// and iterations, or the same failure. AH_DIFFERENTIAL_INSTANCES sets the number of random
// instances (a long run: AH_DIFFERENTIAL_INSTANCES=200000).
#include "penalties/time/schedule_simulation.hpp"
#include "solver/fast/current_schedule.hpp"
#include "solver/fast/leg_sums.hpp"
#include "solver/fast/moved_behind.hpp"
#include "solver/fast/own_copy.hpp"
#include "solver/fast/rotation_prefix.hpp"
#include "solver/fast/swap_partners.hpp"
#include "solver/fast/timed_candidate.hpp"
#include "solver/fast/window_order.hpp"
#include "solver/solver.hpp"
#include "test_support.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <initializer_list>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace ambling_heron {
namespace {

struct Instance {
    DistanceMatrix distance;
    std::optional<TimeScheduler> scheduler;
};

// Entries 0..1000, the diagonal included.
DistanceMatrix random_distances(std::mt19937_64& rng, std::size_t n) {
    std::uniform_int_distribution<std::uint64_t> entry(0, 1000);
    return DistanceMatrix{testing::square<std::uint64_t>(n, [&] { return entry(rng); })};
}

Instance random_instance(std::mt19937_64& rng) {
    const auto chance = [&](double p) { return std::bernoulli_distribution(p)(rng); };
    const auto uniform = [&](std::int64_t low, std::int64_t high) {
        return std::uniform_int_distribution<std::int64_t>(low, high)(rng);
    };
    const auto n = static_cast<std::size_t>(uniform(1, 12));
    Instance instance;
    const bool huge = chance(0.05);  // sums that saturate
    const bool wide = chance(0.1);   // entries that need 32 bits, and some 64
    auto distances = testing::square<std::uint64_t>(n, [&] {
        return huge ? (std::uint64_t{1} << 62) + static_cast<std::uint64_t>(uniform(0, 9))
               : wide
                   ? static_cast<std::uint64_t>(uniform(0, chance(0.02) ? 1LL << 40 : UINT32_MAX))
                   : static_cast<std::uint64_t>(uniform(0, chance(0.2) ? 3 : 1000));
    });
    if (chance(0.05)) {
        distances[static_cast<std::size_t>(uniform(0, n - 1))].pop_back();
    }
    instance.distance.rows = distances;
    if (chance(0.25)) {
        return instance;
    }
    TimeScheduler scheduler;
    const std::int64_t base = testing::monday + uniform(0, 3) * 86'400;
    if (chance(0.5)) {
        scheduler.operation_times = OperationTimes(TimeOfDay{uniform(0, 10) * 3600, 0},
                                                   TimeOfDay{uniform(11, 23) * 3600, 0});
    }
    auto durations = testing::square<Duration>(n, [&] {
        return Duration::of_seconds(chance(0.05) ? -uniform(1, 100) : uniform(0, 4 * 3600));
    });
    const bool short_jobs = chance(0.2);
    for (std::size_t k = 0; k < n; ++k) {
        scheduler.job_durations.push_back(
            Duration::of_seconds(short_jobs && chance(0.5) ? 0 : uniform(0, 5 * 3600)));
        TimeWindows windows;
        const std::int64_t count = chance(0.05) ? 0 : uniform(1, 3);
        for (std::int64_t w = 0; w < count; ++w) {
            const Instant start{base + uniform(0, 2 * 86'400), 0};
            windows.windows.emplace_back(start, start + Duration::of_seconds(uniform(0, 8 * 3600)));
        }
        if (!chance(0.3)) {
            std::sort(windows.windows.begin(),
                      windows.windows.end(),
                      [](const TimeWindow& a, const TimeWindow& b) { return a.start < b.start; });
        }
        scheduler.time_windows.push_back(std::move(windows));
    }
    if (chance(0.05)) {
        durations[static_cast<std::size_t>(uniform(0, n - 1))].pop_back();
    }
    if (chance(0.03)) {
        scheduler.job_durations.pop_back();
    }
    // Near the ends of the range (only without hours: closed nights make such a job take a
    // hundred million loop turns before it overflows).
    if (!scheduler.operation_times && !durations[0].empty() && chance(0.03)) {
        durations[0][0] = Duration::of_seconds(Duration::max_seconds / 2);
    }
    scheduler.duration_matrix = durations;
    instance.scheduler = std::move(scheduler);
    return instance;
}

// Routes that are late for most of their length, and that span several days: most segments
// start past every window of their locations. Some jobs and legs are zero, and a few legs last
// decades.
Instance late_instance(std::mt19937_64& rng, std::int64_t most = 20) {
    const auto chance = [&](double p) { return std::bernoulli_distribution(p)(rng); };
    const auto uniform = [&](std::int64_t low, std::int64_t high) {
        return std::uniform_int_distribution<std::int64_t>(low, high)(rng);
    };
    const auto n = static_cast<std::size_t>(uniform(6, most));
    const double zero = chance(0.2) ? 0.7 : 0.1;  // sometimes whole stretches take no time
    Instance instance;
    instance.distance = random_distances(rng, n);
    TimeScheduler scheduler;
    // Now and then legs of 2^31 s or more, which no 32-bit copy of the durations holds; without
    // hours, whose nights would stretch such legs past the range the fast evaluator takes.
    const bool wide = chance(0.05);
    if (!wide && !chance(0.2)) {
        const std::int64_t open = uniform(0, 12 * 3600);
        scheduler.operation_times = OperationTimes(
            TimeOfDay{open, 0},
            TimeOfDay{std::min<std::int64_t>(open + uniform(1, 12 * 3600), 86'399), 0});
    }
    scheduler.duration_matrix = testing::square<Duration>(n, [&] {
        return Duration::of_seconds(chance(zero)          ? 0
                                    : wide && chance(0.3) ? uniform(1LL << 31, (1LL << 31) + 3600)
                                                          : uniform(1, 3 * 3600));
    });
    for (std::size_t k = 0; k < n; ++k) {
        scheduler.job_durations.push_back(
            Duration::of_seconds(chance(zero) ? 0 : uniform(1, 4 * 3600)));
        TimeWindows windows;
        for (std::int64_t w = uniform(1, 2); w > 0; --w) {
            const Instant start{testing::monday + uniform(0, 12 * 3600), 0};
            windows.windows.emplace_back(start, start + Duration::of_seconds(uniform(0, 6 * 3600)));
        }
        std::sort(windows.windows.begin(),
                  windows.windows.end(),
                  [](const TimeWindow& a, const TimeWindow& b) { return a.start < b.start; });
        scheduler.time_windows.push_back(std::move(windows));
    }
    instance.scheduler = std::move(scheduler);
    return instance;
}

// Works of many days under short daily hours, in windows of many days: the loop passes whole
// days at once while the work keeps fitting its window, and the windows it meets (touching,
// overlapping or out of order now and then, several per location) decide where that stops.
std::vector<TimeWindow> long_windows(std::mt19937_64& rng) {
    const auto uniform = [&](std::int64_t low, std::int64_t high) {
        return std::uniform_int_distribution<std::int64_t>(low, high)(rng);
    };
    std::vector<TimeWindow> windows;
    // On the hour half the time, so that window bounds meet openings and closings exactly.
    const bool on_hours = uniform(0, 1) == 0;
    std::int64_t at = testing::monday + (on_hours ? uniform(0, 72) * 3600 : uniform(0, 3 * 86'400));
    for (std::int64_t w = uniform(1, 4); w > 0; --w) {
        const std::int64_t length =
            uniform(0, 3) == 0 ? uniform(0, 86'400) : uniform(1, 40) * 86'400;
        windows.emplace_back(Instant{at, 0}, Instant{at + length, 0});
        const std::int64_t kind = uniform(0, 9);
        const std::int64_t gap = on_hours ? uniform(1, 240) * 3600 : uniform(1, 10 * 86'400);
        at += kind == 0 ? length : kind == 1 ? length / 2 : length + gap;
    }
    if (uniform(0, 9) == 0) {
        std::shuffle(windows.begin(), windows.end(), rng);
    }
    return windows;
}

OperationTimes short_hours(std::mt19937_64& rng) {
    const auto uniform = [&](std::int64_t low, std::int64_t high) {
        return std::uniform_int_distribution<std::int64_t>(low, high)(rng);
    };
    const std::int64_t open = uniform(0, 1) == 0 ? uniform(0, 20) * 3600 : uniform(0, 20 * 3600);
    const std::int64_t length = uniform(0, 2) == 0 ? uniform(1, 600) : uniform(1, 4) * 3600;
    return OperationTimes(TimeOfDay{open, 0},
                          TimeOfDay{std::min<std::int64_t>(open + length, 86'399), 0});
}

Instance long_instance(std::mt19937_64& rng) {
    const auto uniform = [&](std::int64_t low, std::int64_t high) {
        return std::uniform_int_distribution<std::int64_t>(low, high)(rng);
    };
    const auto n = static_cast<std::size_t>(uniform(4, 10));
    Instance instance;
    instance.distance = random_distances(rng, n);
    TimeScheduler scheduler;
    scheduler.operation_times = short_hours(rng);
    const std::int64_t open =
        (scheduler.operation_times->daily_end - scheduler.operation_times->daily_start).seconds;
    scheduler.duration_matrix =
        testing::square<Duration>(n, [&] { return Duration::of_seconds(uniform(0, 2 * open)); });
    for (std::size_t k = 0; k < n; ++k) {
        scheduler.job_durations.push_back(Duration::of_seconds(uniform(0, 30 * open)));
        scheduler.time_windows.push_back(TimeWindows{long_windows(rng)});
    }
    instance.scheduler = std::move(scheduler);
    return instance;
}

// One window per location that its job fits, with hours or without: then every action ends no
// earlier for a later start, which lets the search cut late candidates wherever they reach the
// unchanged rest of the tour later than current. Windows are narrow and spread over a day, so
// many routes are late; the first location's is sometimes one second wide, as in the mapped
// benchmark instances, and now and then the last location's job does not fit.
Instance monotone_instance(std::mt19937_64& rng) {
    const auto uniform = [&](std::int64_t low, std::int64_t high) {
        return std::uniform_int_distribution<std::int64_t>(low, high)(rng);
    };
    const auto n = static_cast<std::size_t>(uniform(4, 14));
    // Now and then every figure is a few seconds, so that instants tie or miss by a second.
    const std::int64_t scale = uniform(0, 3) == 0 ? 1 : 3600;
    Instance instance;
    instance.distance = random_distances(rng, n);
    TimeScheduler scheduler;
    if (uniform(0, 1) == 0) {
        scheduler.operation_times = short_hours(rng);
    }
    scheduler.duration_matrix = testing::square<Duration>(
        n, [&] { return Duration::of_seconds(uniform(0, 3) == 0 ? 0 : uniform(1, 2 * scale)); });
    for (std::size_t k = 0; k < n; ++k) {
        const std::int64_t length = k == 0 && uniform(0, 1) == 0 ? 1 : uniform(0, 4 * scale);
        const Instant start{testing::monday + uniform(0, 20 * scale), 0};
        scheduler.job_durations.push_back(Duration::of_seconds(uniform(0, length)));
        if (k == n - 1 && uniform(0, 3) == 0) {
            // A job its window does not fit: no cut may be made then.
            scheduler.job_durations.back() = Duration::of_seconds(length + uniform(1, 2 * scale));
        }
        scheduler.time_windows.push_back(
            TimeWindows{{TimeWindow(start, start + Duration::of_seconds(length))}});
    }
    instance.scheduler = std::move(scheduler);
    return instance;
}

// Stretches over many nights: up to 48 locations under daily hours from one second a day to
// nine hours, jobs and legs of up to a few days' opening time (now and then a job of many days),
// and one window per location, spread over the days the route takes, so that windows open in
// the middle of late stretches. Long stretches reach the blocks of the evaluator's sorted
// remainders.
Instance nights_instance(std::mt19937_64& rng) {
    const auto uniform = [&](std::int64_t low, std::int64_t high) {
        return std::uniform_int_distribution<std::int64_t>(low, high)(rng);
    };
    const auto n = static_cast<std::size_t>(uniform(16, 48));
    const std::int64_t lengths[] = {1, 1, uniform(2, 60), uniform(1, 4) * 3600, 9 * 3600};
    const std::int64_t open = lengths[uniform(0, 4)];
    const std::int64_t opens = uniform(0, 86'399 - open);
    // With one open second a day, a job of a few hundred seconds spans as many nights.
    const std::int64_t unit = open == 1 ? uniform(1, 100) : open;
    Instance instance;
    instance.distance = random_distances(rng, n);
    TimeScheduler scheduler;
    scheduler.operation_times = OperationTimes(TimeOfDay{opens, 0}, TimeOfDay{opens + open, 0});
    scheduler.duration_matrix = testing::square<Duration>(
        n, [&] { return Duration::of_seconds(uniform(0, 4) == 0 ? 0 : uniform(1, unit)); });
    // Days the route takes, roughly: where the windows go.
    const std::int64_t days = static_cast<std::int64_t>(n) * (unit + open - 1) / open + 1;
    for (std::size_t k = 0; k < n; ++k) {
        const std::int64_t job = uniform(0, 9) == 0 ? uniform(0, 10 * unit) : uniform(0, 2 * unit);
        scheduler.job_durations.push_back(Duration::of_seconds(uniform(0, 9) == 0 ? 0 : job));
        const Instant start{testing::monday + uniform(0, days * 86'400), 0};
        scheduler.time_windows.push_back(
            TimeWindows{{TimeWindow(start, start + Duration::of_seconds(uniform(0, 2 * 86'400)))}});
    }
    instance.scheduler = std::move(scheduler);
    return instance;
}

// Windows that reach far: beside days of narrow windows, one location or several stay open
// until the last second of 9999 or open again centuries ahead, so that some routes wait a
// millennium, and n times the windows' span would leave the instant range (the fast evaluator
// counts it once). Now and then jobs of zero, one open second a day, and distances past 32 bits.
Instance far_instance(std::mt19937_64& rng) {
    const auto uniform = [&](std::int64_t low, std::int64_t high) {
        return std::uniform_int_distribution<std::int64_t>(low, high)(rng);
    };
    constexpr std::int64_t last_second_of_9999 = 253'402'300'799;
    constexpr std::int64_t century = std::int64_t{100} * 365 * 86'400;
    const auto n = static_cast<std::size_t>(uniform(0, 3) == 0 ? uniform(2, 12) : uniform(35, 42));
    Instance instance;
    instance.distance = random_distances(rng, n);
    if (uniform(0, 4) == 0) {
        for (auto& entry : instance.distance.rows.values) {
            entry += std::uint64_t{1} << 40;
        }
    }
    TimeScheduler scheduler;
    const std::int64_t hours = uniform(0, 3);
    if (hours == 1) {
        scheduler.operation_times = OperationTimes(testing::clock(8), testing::clock(17));
    } else if (hours == 2) {
        scheduler.operation_times = OperationTimes(testing::clock(8), testing::clock(8, 0, 1));
    }
    // Under one open second a day, every second of work or travel takes a day.
    const std::int64_t scale = hours == 2 ? 60 : 3600;
    const bool zero_jobs = uniform(0, 3) == 0;
    scheduler.duration_matrix = testing::square<Duration>(
        n, [&] { return Duration::of_seconds(uniform(0, 4) == 0 ? 0 : uniform(1, 2 * scale)); });
    const auto far = static_cast<std::size_t>(uniform(0, static_cast<std::int64_t>(n) - 1));
    for (std::size_t k = 0; k < n; ++k) {
        scheduler.job_durations.push_back(
            Duration::of_seconds(zero_jobs && uniform(0, 1) == 0 ? 0 : uniform(0, 2 * scale)));
        std::vector<TimeWindow> windows;
        const std::int64_t start = testing::monday + uniform(0, 2 * 86'400);
        windows.emplace_back(Instant{start, 0}, Instant{start + uniform(0, 4 * 3600), 0});
        if (k == far || uniform(0, 9) == 0) {
            const std::int64_t kind = uniform(0, 2);
            const std::int64_t later = start + uniform(1, 30) * century;
            const std::int64_t end = kind == 0 ? last_second_of_9999 : later + uniform(0, 86'400);
            if (kind == 2) {
                windows.emplace_back(Instant{later, 0}, Instant{end, 0});  // another, far ahead
            } else {
                windows.back() = TimeWindow(Instant{start, 0}, Instant{end, 0});
            }
        }
        scheduler.time_windows.push_back(TimeWindows{std::move(windows)});
    }
    instance.scheduler = std::move(scheduler);
    return instance;
}

// Distances alone past 32 bits: entries up to 2^40, and up to the largest whose n-fold sum
// stays below 2^61 (the 64-bit copies' floors, at their limit), then past it in 128-bit sums:
// entries up to 2^62, and "no road" among entries of up to 1000: legs of 10^17, or of
// 2^64 - 1, out of whole rows or at random, so that tours may pass 2^64 - 1 (and then rank
// alike, after every tour that fits) or need 128 bits on the way only.
constexpr int wide_families = 4;
DistanceMatrix wide_distances(std::mt19937_64& rng, int family, std::size_t most = 170) {
    const auto uniform = [&](std::uint64_t low, std::uint64_t high) {
        return std::uniform_int_distribution<std::uint64_t>(low, high)(rng);
    };
    const auto n = static_cast<std::size_t>(uniform(2, most));
    const std::uint64_t high = family == 0   ? std::uint64_t{1} << 40
                               : family == 1 ? ((std::uint64_t{1} << 61) - 1) / n
                               : family == 2 ? std::uint64_t{1} << 62
                                             : 1000;
    const std::uint64_t low = family <= 2 ? high / 2 : 0;
    DistanceMatrix matrix{testing::square<std::uint64_t>(n, [&] { return uniform(low, high); })};
    if (family == 3) {
        const std::uint64_t no_road = uniform(0, 1) == 0 ? 100'000'000'000'000'000 : UINT64_MAX;
        const std::uint64_t every = uniform(2, 9);
        const bool rows = uniform(0, 1) == 0;
        for (std::size_t a = 0; a < n; ++a) {
            for (std::size_t b = 0; b < n; ++b) {
                if (a != b && (rows ? a : a + b) % every == 0) {
                    matrix.rows[a][b] = no_road;
                }
            }
        }
    }
    return matrix;
}

struct Outcome {
    std::string failure;
    Solution best;
    std::uint64_t iterations = 0;
    bool incremental = false;
};

Outcome run(const Instance& instance, Solver::Evaluation evaluation) {
    Outcome outcome;
    try {
        Solver solver(std::nullopt, instance.scheduler, instance.distance, evaluation);
        solver.solve();
        outcome.incremental = solver.incremental();
        outcome.best = solver.best();
        outcome.iterations = solver.iterations();
    } catch (const Error& error) {
        outcome.failure = error.what();
    }
    return outcome;
}

void expect_same_report(const TimeReport& a, const TimeReport& b) {
    EXPECT_EQ(a.start_time, b.start_time);
    EXPECT_EQ(a.end_time, b.end_time);
    EXPECT_EQ(a.duration, b.duration);
    EXPECT_EQ(a.lateness, b.lateness);
    EXPECT_EQ(a.working_time, b.working_time);
    EXPECT_EQ(a.waiting_time, b.waiting_time);
    EXPECT_EQ(a.traveling_time, b.traveling_time);
    EXPECT_EQ(a.schedule.size(), b.schedule.size());
}

// The incremental search's outcome, expected to be the full one's.
Outcome search_as_in_full(const Instance& instance) {
    const Outcome full = run(instance, Solver::Evaluation::full);
    Outcome fast = run(instance, Solver::Evaluation::incremental_where_safe);
    EXPECT_EQ(fast.failure, full.failure);
    EXPECT_EQ(fast.best.route, full.best.route);
    EXPECT_EQ(fast.best.distance, full.best.distance);
    EXPECT_EQ(fast.iterations, full.iterations);
    EXPECT_EQ(fast.best.time_report.has_value(), full.best.time_report.has_value());
    if (full.best.time_report && fast.best.time_report) {
        expect_same_report(*fast.best.time_report, *full.best.time_report);
    }
    return fast;
}

TEST(Differential, IncrementalSearchMatchesFullEvaluation) {
    const char* requested = std::getenv("AH_DIFFERENTIAL_INSTANCES");
    const long count = requested != nullptr ? std::atol(requested) : 4000;
    std::mt19937_64 rng(20261218);
    long incremental = 0;
    long timed_incremental = 0;
    for (long k = 0; k < count; ++k) {
        const Instance instance = k % 8 == 7   ? late_instance(rng, 12)
                                  : k % 8 == 6 ? long_instance(rng)
                                  : k % 8 == 5 ? monotone_instance(rng)
                                               : random_instance(rng);
        SCOPED_TRACE("instance " + std::to_string(k));
        const Outcome fast = search_as_in_full(instance);
        ASSERT_FALSE(HasFailure());
        incremental += fast.incremental ? 1 : 0;
        timed_incremental += fast.incremental && instance.scheduler ? 1 : 0;
    }
    // Most instances must exercise the incremental path, with and without time inputs.
    EXPECT_GT(incremental, count / 2);
    EXPECT_GT(timed_incremental, count / 4);
    std::printf("%ld instances, %ld incremental (%ld with time inputs)\n",
                count,
                incremental,
                timed_incremental);
}

// Larger instances whose late stretches span many nights, fewer of them (a full evaluation of
// every candidate costs the square of their size): a fiftieth of the instances above, at least 40.
TEST(Differential, SearchesOverManyNightsMatchFullEvaluation) {
    const char* requested = std::getenv("AH_DIFFERENTIAL_INSTANCES");
    const long count = std::max(40L, (requested != nullptr ? std::atol(requested) : 0) / 50);
    std::mt19937_64 rng(20261219);
    long incremental = 0;
    for (long k = 0; k < count; ++k) {
        SCOPED_TRACE("instance " + std::to_string(k));
        incremental += search_as_in_full(nights_instance(rng)).incremental ? 1 : 0;
        ASSERT_FALSE(HasFailure());
    }
    EXPECT_GT(incremental, count * 3 / 4);
}

// Inputs that the search used to evaluate in full: windows that reach far, and distances past
// what the dense copies hold. Every instance goes incremental now, and decides as in full.
TEST(Differential, FarWindowsAndWideDistancesSearchAsInFull) {
    const char* requested = std::getenv("AH_DIFFERENTIAL_INSTANCES");
    const long count = std::max(160L, (requested != nullptr ? std::atol(requested) : 0) / 20);
    std::mt19937_64 rng(20270103);
    long incremental = 0;
    for (long k = 0; k < count; ++k) {
        SCOPED_TRACE("instance " + std::to_string(k));
        const Instance instance =
            k % 2 == 0
                ? far_instance(rng)
                : Instance{wide_distances(rng, static_cast<int>(k / 2 % wide_families), 60), {}};
        incremental += search_as_in_full(instance).incremental ? 1 : 0;
        ASSERT_FALSE(HasFailure());
    }
    EXPECT_EQ(incremental, count);
}

// The evaluator for current `route`, or none where the inputs allow none: those are the inputs
// under which the full evaluation of a route may fail, as it then does for this one.
Route shuffled_route(std::size_t n, std::mt19937_64& rng) {
    Route route(n);
    std::iota(route.begin(), route.end(), std::size_t{0});
    std::shuffle(route.begin(), route.end(), rng);
    return route;
}

std::optional<IncrementalEvaluator> evaluator_for(const Penalizer& penalizer, const Route& route) {
    std::optional<Solution> current;
    try {
        current = penalizer.penalize(route, false);
    } catch (const Error&) {
        return std::nullopt;
    }
    return IncrementalEvaluator::make(penalizer, std::move(*current));
}

struct Judged {
    long candidates = 0;
    long better = 0;
};

// For a random current route, every move at every pair is judged as a full evaluation of the
// moved route judges it, and with time inputs gets the same figures.
void judge_every_candidate(const Instance& instance,
                           std::mt19937_64& rng,
                           Judged& judged,
                           bool against_recording) {
    const Penalizer penalizer(instance.distance, instance.scheduler);
    const std::size_t n = instance.distance.row_count();
    const Route route = shuffled_route(n, rng);
    const auto evaluator = evaluator_for(penalizer, route);
    if (!evaluator) {
        return;
    }
    const Solution& current = evaluator->current();
    for (const LocalMove move : local_moves) {
        // Every pair the move accepts, rotations of the whole segment included.
        const std::size_t least = std::max<std::size_t>(1, move.amount == 0 ? 1 : move.amount - 1);
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = i + least; j < n; ++j) {
                SCOPED_TRACE("move " + std::to_string(static_cast<int>(move.kind)) + "/" +
                             std::to_string(move.amount) + " at " + std::to_string(i) + "," +
                             std::to_string(j));
                Route moved = route;
                move(moved, i, j);
                const Solution full = penalizer.penalize(moved, false);
                const bool expected = penalizer.is_better(full, current);
                if (instance.scheduler) {
                    expect_same_report(evaluator->candidate_report({move, i, j}),
                                       *full.time_report);
                }
                if (against_recording) {
                    // Recording walks every piece and night: the reference for passed days.
                    TimeReport walked = *penalizer.penalize(moved, true).time_report;
                    walked.schedule.clear();
                    expect_same_report(*full.time_report, walked);
                }
                ASSERT_EQ(evaluator->improves({move, i, j}), expected);
                ASSERT_FALSE(::testing::Test::HasFailure());
                ++judged.candidates;
                judged.better += expected ? 1 : 0;
            }
        }
    }
}

// Instance k of tests that take their families in turn.
using Family = Instance (*)(std::mt19937_64&);
const Family late_family = +[](std::mt19937_64& rng) { return late_instance(rng); };
Instance kth_family(std::initializer_list<Family> families, int k, std::mt19937_64& rng) {
    return std::data(families)[static_cast<std::size_t>(k) % families.size()](rng);
}

// The caches of current's schedule refreshed from a move's first position are those a refresh
// from scratch makes, after chains of moves: the states, window ends and late counts, and the
// sums, quotients and remainders that the pass of every stretch (both ways, from two starts)
// reads, with its night counts.
TEST(Differential, RefreshFromAMoveMatchesARefreshFromScratch) {
    std::mt19937_64 rng(17);
    long compared = 0;
    for (int k = 0; k < 500; ++k) {
        const Instance instance = kth_family(
            {late_family, &long_instance, &monotone_instance, &nights_instance, &random_instance},
            k,
            rng);
        SCOPED_TRACE("instance " + std::to_string(k));
        if (!instance.scheduler) {
            continue;
        }
        const TimeScheduler& scheduler = *instance.scheduler;
        const std::size_t n = instance.distance.row_count();
        std::optional<CurrentSchedule> cache = CurrentSchedule::make(scheduler, n);
        if (!cache || n < 2) {
            continue;
        }
        Route route = shuffled_route(n, rng);
        cache->refresh(scheduler, route, 0, SIZE_MAX);
        for (int step = 0; step < 8; ++step) {
            const LocalMove move = local_moves[rng() % local_moves.size()];
            const std::size_t i = rng() % (n - 1);
            const std::size_t j =
                std::min(n - 1, i + std::max<std::size_t>(1, move.amount) + rng() % (n - i));
            if (move.amount > j - i + 1) {
                continue;
            }
            SCOPED_TRACE("move " + std::to_string(static_cast<int>(move.kind)) + "/" +
                         std::to_string(move.amount) + " at " + std::to_string(i) + "," +
                         std::to_string(j));
            move(route, i, j);
            cache->refresh(scheduler, route, i, j);
            std::optional<CurrentSchedule> fresh = CurrentSchedule::make(scheduler, n);
            fresh->refresh(scheduler, route, 0, SIZE_MAX);
            for (std::size_t p = 0; p < n; ++p) {
                ASSERT_EQ(cache->before_work(p).end, fresh->before_work(p).end) << p;
                ASSERT_EQ(cache->before_work(p).lateness, fresh->before_work(p).lateness) << p;
                ASSERT_EQ(cache->after_work(p).end, fresh->after_work(p).end) << p;
                ASSERT_EQ(cache->after_work(p).lateness, fresh->after_work(p).lateness) << p;
                ASSERT_EQ(cache->suffix_last_end(p), fresh->suffix_last_end(p)) << p;
            }
            for (std::size_t p = 0; p <= n; ++p) {
                ASSERT_EQ(cache->late_from(p), fresh->late_from(p)) << p;
            }
            if (!cache->stretches()) {
                continue;
            }
            for (std::size_t first = 0; first < n; ++first) {
                ASSERT_EQ(cache->prefix_last_end(first), fresh->prefix_last_end(first));
                for (std::size_t last = first; last < n; ++last) {
                    for (const bool backward : {false, true}) {
                        for (const std::int64_t start :
                             {fresh->before_work(first).end, fresh->suffix_last_end(0) + 1}) {
                            CurrentSchedule::State a{start, 0};
                            CurrentSchedule::State b{start, 0};
                            CurrentSchedule::NightCount ca{};
                            CurrentSchedule::NightCount cb{};
                            cache->pass_stretch(a, first, last, backward, &ca);
                            fresh->pass_stretch(b, first, last, backward, &cb);
                            ASSERT_EQ(a.end, b.end) << first << ".." << last;
                            ASSERT_EQ(a.lateness, b.lateness) << first << ".." << last;
                            ASSERT_EQ(std::tie(ca.first, ca.end, ca.threshold),
                                      std::tie(cb.first, cb.end, cb.threshold));
                            // The bounds depend on when their prefixes were counted; both
                            // hold the count.
                            const auto counted = cache->nights_counted(ca);
                            ASSERT_EQ(counted, fresh->nights_counted(cb));
                            const auto bounds = cache->nights_bounded(ca);
                            ASSERT_LE(static_cast<std::int64_t>(bounds.least), counted);
                            ASSERT_GE(static_cast<std::int64_t>(bounds.most), counted);
                            ++compared;
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(compared, 100'000);
}

// A stretch passed in closed form past every window ends where its works and travels, one by
// one on the open clock, do, and as late, as does a stretch of a few works passed one at a time
// (on the instant or the count, their nights all counted): from starts at every open second of a
// day (and the closed ones around it) where the hours are short, so that every time of day meets
// every position's remainders.
TEST(Differential, StretchesPassedAtOnceEndAsTheirActionsOneByOne) {
    std::mt19937_64 rng(29);
    long compared = 0;
    for (int k = 0; k < 60; ++k) {
        SCOPED_TRACE("instance " + std::to_string(k));
        const Instance instance = nights_instance(rng);
        const TimeScheduler& scheduler = *instance.scheduler;
        const std::size_t n = instance.distance.row_count();
        std::optional<CurrentSchedule> cache = CurrentSchedule::make(scheduler, n);
        if (!cache || !cache->stretches()) {
            continue;
        }
        const Route route = shuffled_route(n, rng);
        cache->refresh(scheduler, route, 0, SIZE_MAX);
        const WholeSecondSchedule& schedule = cache->schedule();
        const OpenClock& clock = schedule.clock();
        // A day's opening past every window, and the offsets from it to start at.
        const std::int64_t opening =
            (floor_div(cache->suffix_last_end(0), seconds_per_day) + 1) * seconds_per_day +
            clock.opens;
        std::vector<std::int64_t> offsets;
        if (clock.open_length <= 60) {
            for (std::int64_t d = -2; d <= clock.open_length + 2; ++d) {
                offsets.push_back(d);
            }
        } else {
            for (int m = 0; m < 12; ++m) {
                offsets.push_back(
                    std::uniform_int_distribution<std::int64_t>(-2, clock.open_length + 2)(rng));
            }
        }
        for (std::size_t first = 0; first < n; ++first) {
            for (std::size_t last = first; last < n; last += 1 + rng() % 3) {
                for (const bool backward : {false, true}) {
                    for (const std::int64_t offset : offsets) {
                        CurrentSchedule::State passed{opening + offset, 0};
                        cache->pass_stretch(passed, first, last, backward);
                        CurrentSchedule::State stepped{opening + offset, 0};
                        for (std::size_t m = 0; m <= last - first; ++m) {
                            const std::size_t p = backward ? last - m : first + m;
                            if (const std::int64_t job = schedule.job(route[p]); job > 0) {
                                stepped.end = clock.end_seconds(stepped.end, job);
                                stepped.lateness += stepped.end - schedule.last_end(route[p]);
                            }
                            if (m < last - first) {
                                const std::size_t next = backward ? p - 1 : p + 1;
                                schedule.travel(stepped,
                                                ScheduleView{*cache, scheduler}.travel_seconds(
                                                    route[p], route[next]));
                            }
                        }
                        ASSERT_EQ(passed.end, stepped.end)
                            << first << ".." << last << " from " << offset;
                        ASSERT_EQ(passed.lateness, stepped.lateness)
                            << first << ".." << last << " from " << offset;
                        ++compared;
                        if (backward || last - first >= largest_rotation) {
                            continue;
                        }
                        // A few works forwards, one at a time, on the instant and on the count:
                        // their nights all counted, none left to a count.
                        CurrentSchedule::NightCount left{0, 1, 0, true};
                        CurrentSchedule::State each{opening + offset, 0};
                        cache->pass_stretch_each(each, first, last, &left);
                        ASSERT_EQ(each.end, stepped.end) << first << ".." << last;
                        ASSERT_EQ(each.lateness, stepped.lateness) << first << ".." << last;
                        ASSERT_EQ(cache->nights_counted(left), 0);
                        const std::int64_t count = clock.open_seconds(opening + offset);
                        CurrentSchedule::OpenState counted{count, 0};
                        cache->pass_stretch_each(counted, first, last, nullptr);
                        ASSERT_EQ(clock.instant_reached(opening + offset, count, counted.count),
                                  stepped.end)
                            << first << ".." << last;
                        ASSERT_EQ(counted.lateness, stepped.lateness) << first << ".." << last;
                    }
                }
            }
        }
    }
    EXPECT_GT(compared, 100'000);
}

// Works that end while the clock is closed (jobs of zero at windows that open at night) and
// moved parts that take no time, so that many floors end where their travel left, at night.
Instance closed_instance(std::mt19937_64& rng) {
    const auto uniform = [&](std::int64_t low, std::int64_t high) {
        return std::uniform_int_distribution<std::int64_t>(low, high)(rng);
    };
    const auto n = static_cast<std::size_t>(uniform(6, 16));
    Instance instance;
    instance.distance = random_distances(rng, n);
    TimeScheduler scheduler;
    scheduler.operation_times = OperationTimes(TimeOfDay{8 * 3600, 0}, TimeOfDay{17 * 3600, 0});
    scheduler.duration_matrix = testing::square<Duration>(
        n, [&] { return Duration::of_seconds(uniform(0, 2) == 0 ? uniform(1, 3600) : 0); });
    for (std::size_t k = 0; k < n; ++k) {
        scheduler.job_durations.push_back(
            Duration::of_seconds(uniform(0, 2) == 0 ? uniform(1, 3600) : 0));
        const Instant start{testing::monday + uniform(0, 3 * 86'400), 0};
        scheduler.time_windows.push_back(
            TimeWindows{{TimeWindow(start, start + Duration::of_seconds(uniform(0, 3600)))}});
    }
    instance.scheduler = std::move(scheduler);
    return instance;
}

// Calls f(scheduler, penalizer, cache, current) for `count` routes under hours over days and
// nights (late, nights and closed instances in turn) whose caches have stretches, each a shuffled
// route, late most often, refreshed into its cache.
template <class F>
void for_each_route_under_hours(std::uint64_t seed, int count, F f) {
    std::mt19937_64 rng(seed);
    for (int k = 0; k < count; ++k) {
        SCOPED_TRACE("instance " + std::to_string(k));
        const Instance instance = k % 3 == 0   ? late_instance(rng, 40)
                                  : k % 3 == 1 ? nights_instance(rng)
                                               : closed_instance(rng);
        const TimeScheduler& scheduler = *instance.scheduler;
        if (!scheduler.operation_times) {
            continue;
        }
        const Penalizer penalizer(instance.distance, instance.scheduler);
        const std::size_t n = instance.distance.row_count();
        std::optional<CurrentSchedule> cache = CurrentSchedule::make(scheduler, n);
        if (!cache || !cache->stretches()) {
            continue;
        }
        const Solution current = penalizer.penalize(shuffled_route(n, rng), false);
        cache->refresh(scheduler, current.route, 0, SIZE_MAX);
        f(scheduler, penalizer, *cache, current);
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
    }
}

// Under hours the scans' floors pass the clock's counts: for every candidate of late routes over
// days and nights, the same verdict as on instants and, for those let through, the same check.
TEST(Differential, FloorsOnCountsCheckWhatFloorsOnInstantsCheck) {
    using Kind = LocalMove::Kind;
    long compared = 0;
    long passed = 0;
    for_each_route_under_hours(
        41,
        240,
        [&](const TimeScheduler& scheduler,
            const Penalizer&,
            CurrentSchedule& cache,
            const Solution& current) {
            const std::size_t n = current.route.size();
            // Bounds on counts come from bands built once enough counts asked for them: built here
            // over the whole route, the two floors see the same ones.
            for (std::size_t ask = 0; ask <= BandCounts::asks_before_counting; ++ask) {
                for (const bool backward : {false, true}) {
                    cache.nights_bounded(CurrentSchedule::NightCount{0, n, 0, backward});
                }
            }
            const ScheduleView view{cache, scheduler};
            RotationPrefix prefix;
            for (const LocalMove move : local_moves) {
                const std::size_t least =
                    std::max<std::size_t>(1, move.amount == 0 ? 1 : move.amount - 1);
                for (std::size_t i = 0; i < n; ++i) {
                    for (std::size_t j = i + least; j < n; ++j) {
                        const Candidate candidate{move, i, j};
                        TimedCandidate::FloorCheck counted{};
                        TimedCandidate::FloorCheck timed{};
                        bool counted_out = false;
                        bool timed_out = false;
                        const auto both = [&](auto kind) {
                            constexpr Kind K = decltype(kind)::value;
                            counted_out = TimedCandidate::floor_rules_out<K, true>(
                                view, current, candidate, counted);
                            timed_out = TimedCandidate::floor_rules_out<K, false>(
                                view, current, candidate, timed);
                        };
                        switch (move.kind) {
                        case Kind::reverse:
                            both(std::integral_constant<Kind, Kind::reverse>{});
                            break;
                        case Kind::swap:
                            both(std::integral_constant<Kind, Kind::swap>{});
                            break;
                        case Kind::rotate_right:
                            both(std::integral_constant<Kind, Kind::rotate_right>{});
                            break;
                        case Kind::rotate_left:
                            if (j < i + move.amount) {
                                continue;
                            }
                            const RotationPrefix::State run =
                                prefix.after(view, current, i, move.amount, j);
                            counted_out = TimedCandidate::rotated_left_rules_out<true>(
                                view, current, candidate, run, prefix.start(), counted);
                            timed_out = TimedCandidate::rotated_left_rules_out<false>(
                                view, current, candidate, run, prefix.start(), timed);
                            break;
                        }
                        ASSERT_EQ(counted_out, timed_out)
                            << "move " << static_cast<int>(move.kind) << "/" << move.amount
                            << " at " << i << "," << j;
                        ++compared;
                        if (counted_out) {
                            continue;
                        }
                        ++passed;
                        ASSERT_EQ(counted.written, timed.written);
                        if (!timed.written) {
                            continue;
                        }
                        ASSERT_EQ(counted.state.end, timed.state.end);
                        ASSERT_EQ(counted.state.lateness, timed.state.lateness);
                        ASSERT_EQ(counted.start, timed.start);
                        ASSERT_EQ(counted.bound, timed.bound);
                        ASSERT_EQ(counted.rest, timed.rest);
                    }
                }
            }
        });
    EXPECT_GT(compared, 200'000);
    EXPECT_GT(passed, compared / 100);
    std::printf("%ld floors compared, %ld let through\n", compared, passed);
}

// Every floor is a lower bound on the candidate's lateness: cut at its own lateness (and ties kept
// whatever the travel), a candidate's report always comes out, with a full evaluation's figures.
// Late routes under hours over days and nights, where most of the rest lies past its windows and
// candidates reach it later than current.
TEST(Differential, ACutAtACandidatesOwnLatenessKeepsItsReport) {
    long reported = 0;
    for_each_route_under_hours(
        43,
        90,
        [&](const TimeScheduler& scheduler,
            const Penalizer& penalizer,
            CurrentSchedule& cache,
            const Solution& current) {
            const std::size_t n = current.route.size();
            const ScheduleView view{cache, scheduler};
            for (const LocalMove move : local_moves) {
                const std::size_t least =
                    std::max<std::size_t>(1, move.amount == 0 ? 1 : move.amount - 1);
                for (std::size_t i = 0; i < n; ++i) {
                    for (std::size_t j = i + least; j < n; ++j) {
                        Route moved = current.route;
                        move(moved, i, j);
                        const TimeReport full = *penalizer.penalize(moved, false).time_report;
                        Cut cut{true, full.lateness.seconds, INT64_MAX, Cut::unknown};
                        const std::optional<TimeReport> report =
                            TimedCandidate(view, current, {move, i, j}).report(cut);
                        ASSERT_TRUE(report) << "move " << static_cast<int>(move.kind) << "/"
                                            << move.amount << " at " << i << "," << j;
                        expect_same_report(*report, full);
                        ++reported;
                    }
                }
            }
        });
    EXPECT_GT(reported, 100'000);
    std::printf("%ld reports cut at their own lateness\n", reported);
}

// Accepting a move refreshes the caches only from its first position: after a chain of accepted
// moves, current has a full evaluation's figures, and every candidate is judged as by an
// evaluator refreshed from scratch.
TEST(Differential, AcceptedMovesLeaveTheCachesAsAFreshRefresh) {
    std::mt19937_64 rng(13);
    long accepted = 0;
    for (int k = 0; k < 600; ++k) {
        const Instance instance =
            kth_family({late_family, &long_instance, &monotone_instance, &random_instance}, k, rng);
        const Penalizer penalizer(instance.distance, instance.scheduler);
        SCOPED_TRACE("instance " + std::to_string(k));
        const std::size_t n = instance.distance.row_count();
        const Route route = shuffled_route(n, rng);
        auto evaluator = evaluator_for(penalizer, route);
        if (!evaluator) {
            continue;
        }
        const Solution& current = evaluator->current();
        for (const SweepStep& step : sweep) {
            for (std::size_t i = 0; i < n; ++i) {
                for (std::size_t j = i + step.gap + 1; j < n; ++j) {
                    if (!evaluator->improves({step.move, i, j})) {
                        continue;
                    }
                    evaluator->accept({step.move, i, j});
                    ++accepted;
                    const Solution full = penalizer.penalize(current.route, false);
                    ASSERT_EQ(current.distance, full.distance);
                    if (full.time_report) {
                        expect_same_report(*current.time_report, *full.time_report);
                    }
                    const auto fresh = IncrementalEvaluator::make(penalizer, current);
                    for (const LocalMove move : local_moves) {
                        for (std::size_t a = 0; a + 1 < n; ++a) {
                            for (std::size_t b = a + std::max<std::size_t>(1, move.amount); b < n;
                                 ++b) {
                                ASSERT_EQ(evaluator->improves({move, a, b}),
                                          fresh->improves({move, a, b}));
                            }
                        }
                    }
                    ASSERT_FALSE(HasFailure());
                }
            }
        }
    }
    EXPECT_GT(accepted, 2000);
    std::printf("%ld accepted moves checked\n", accepted);
}

// Accept takes over the report of the candidate last found better only when it accepts that
// one: accepting another, it derives that one's figures.
TEST(Differential, AcceptKeepsNoReportOfAnotherCandidate) {
    std::mt19937_64 rng(29);
    long checked = 0;
    for (int k = 0; k < 300; ++k) {
        const Instance instance = k % 2 == 0 ? late_instance(rng) : long_instance(rng);
        const Penalizer penalizer(instance.distance, instance.scheduler);
        SCOPED_TRACE("instance " + std::to_string(k));
        const std::size_t n = instance.distance.row_count();
        const Route route = shuffled_route(n, rng);
        auto evaluator = evaluator_for(penalizer, route);
        if (!evaluator || !instance.scheduler) {
            continue;
        }
        std::vector<Candidate> better;
        for (const LocalMove move : local_moves) {
            for (std::size_t i = 0; i + 1 < n; ++i) {
                for (std::size_t j = i + std::max<std::size_t>(1, move.amount); j < n; ++j) {
                    if (evaluator->improves({move, i, j})) {
                        better.push_back({move, i, j});
                    }
                }
            }
        }
        if (better.size() < 2) {
            continue;
        }
        // The last one asked was found better; the first is accepted.
        evaluator->accept(better.front());
        Route moved = route;
        better.front().move(moved, better.front().i, better.front().j);
        const Solution full = penalizer.penalize(moved, false);
        ASSERT_EQ(evaluator->current().route, moved);
        expect_same_report(*evaluator->current().time_report, *full.time_report);
        ++checked;
    }
    EXPECT_GT(checked, 100);
}

// Distances alone on more locations than a scan's blocks hold: uniform entries with a zero
// diagonal, symmetric ones, entries 0..3 (ties everywhere), and entries that need 32 bits.
DistanceMatrix blocked_distances(std::mt19937_64& rng,
                                 int family,
                                 std::uint64_t least_n = 2,
                                 std::uint64_t largest_n = 170) {
    const auto uniform = [&](std::uint64_t low, std::uint64_t high) {
        return std::uniform_int_distribution<std::uint64_t>(low, high)(rng);
    };
    const auto n = static_cast<std::size_t>(uniform(least_n, largest_n));
    const std::uint64_t high = family == 2 ? 3 : family == 3 ? UINT32_MAX : 1000;
    DistanceMatrix matrix{testing::square<std::uint64_t>(n, [&] { return uniform(0, high); })};
    for (std::size_t a = 0; a < n; ++a) {
        matrix.rows[a][a] = 0;
        for (std::size_t b = 0; b < a && family == 1; ++b) {
            matrix.rows[a][b] = matrix.rows[b][a];
        }
    }
    return matrix;
}

// Through a whole descent from a random route (whose accepted moves leave the bounds stale from
// their first position on), every scan must stop at the first j at which judging each candidate
// in turn finds an improving move. Scans start at the sweep's gaps (or, without `gaps`, at the
// shortest segment a move takes) and stop after chunks of random length. Gives the scans made
// while current was on time and the moves accepted.
struct Scanned {
    long on_time = 0;
    long accepted = 0;
};

// A local optimum of a descent from a shuffled route (the evaluator's own, judged by the scans
// under test elsewhere), kicked as the companion's search kicks one: two neighbouring segments
// within 50 positions exchanged. The shuffled route itself where no evaluator serves.
Route kicked_optimum(const Penalizer& penalizer, std::mt19937_64& rng) {
    const std::size_t n = penalizer.distance_matrix().row_count();
    Route route = shuffled_route(n, rng);
    auto evaluator = evaluator_for(penalizer, route);
    if (!evaluator || n < 4) {
        return route;
    }
    for (bool improved = true; improved;) {
        improved = false;
        for (const SweepStep& step : sweep) {
            for (std::size_t i = 0; i < n; ++i) {
                for (std::size_t j = i + step.gap + 1; j < n; ++j) {
                    j = evaluator->first_improving(step.move, i, j, n);
                    if (j < n) {
                        evaluator->accept({step.move, i, j});
                        improved = true;
                    }
                }
            }
        }
    }
    route = evaluator->current().route;
    const std::size_t width = std::min<std::size_t>(n, 50);
    const std::size_t start = rng() % (n - width + 1);
    std::array<std::size_t, 3> cuts{};
    for (std::size_t& cut : cuts) {
        cut = start + 1 + rng() % (width - 1);
    }
    std::sort(cuts.begin(), cuts.end());
    const auto at = [&](std::size_t k) { return route.begin() + static_cast<std::ptrdiff_t>(k); };
    std::rotate(at(cuts[0]), at(cuts[1]), at(cuts[2]));
    return route;
}

void scan_as_judged(const Penalizer& penalizer,
                    std::mt19937_64& rng,
                    bool gaps,
                    Scanned& scanned,
                    bool kicked = false,
                    const Route* start = nullptr) {
    const std::size_t n = penalizer.distance_matrix().row_count();
    const Route route = start    ? *start
                        : kicked ? kicked_optimum(penalizer, rng)
                                 : shuffled_route(n, rng);
    auto evaluator = evaluator_for(penalizer, route);
    if (!evaluator) {
        return;  // inputs under which some evaluation could fail
    }
    const Solution& current = evaluator->current();
    // The scan's answer, checked against judging each candidate in turn.
    const auto first_improving =
        [&](LocalMove move, std::size_t i, std::size_t from, std::size_t to) {
            std::size_t expected = from;
            while (expected < to && !evaluator->improves({move, i, expected})) {
                ++expected;
            }
            scanned.on_time +=
                current.time_report && current.time_report->lateness == Duration{} ? 1 : 0;
            EXPECT_EQ(evaluator->first_improving(move, i, from, to), expected)
                << "move " << static_cast<int>(move.kind) << "/" << move.amount << " at i = " << i
                << " from " << from << " to " << to;
            return expected;
        };
    std::uniform_int_distribution<std::size_t> chunk(1, 300);
    for (int round = 0; round < 3; ++round) {
        for (const SweepStep& step : sweep) {
            for (std::size_t i = 0; i < n; ++i) {
                // Rotations of the whole segment included, shorter segments not.
                const std::size_t least =
                    gaps ? step.gap + 1 : std::max<std::size_t>(2, step.move.amount) - 1;
                for (std::size_t j = i + least; j < n;) {
                    const std::size_t end = std::min(n, j + chunk(rng));
                    const std::size_t expected = first_improving(step.move, i, j, end);
                    if (expected < end) {
                        evaluator->accept({step.move, i, expected});
                        ++scanned.accepted;
                        // And scans elsewhere, which read bounds made before this move, by
                        // other moves of the same kind among them.
                        for (int probe = 0; probe < 4; ++probe) {
                            const LocalMove move = local_moves[rng() % local_moves.size()];
                            const std::size_t a = rng() % n;
                            const std::size_t b = a + std::max<std::size_t>(2, move.amount) - 1;
                            if (b < n) {
                                first_improving(move, a, b, n);
                            }
                        }
                    }
                    ASSERT_FALSE(::testing::Test::HasFailure());
                    j = expected < end ? expected + 1 : end;
                }
            }
        }
    }
    const Solution full = penalizer.penalize(current.route, false);
    ASSERT_EQ(current.distance, full.distance);
    if (full.time_report) {
        expect_same_report(*current.time_report, *full.time_report);
    }
}

TEST(Differential, BoundedScansStopWhereJudgingEachCandidateDoes) {
    std::mt19937_64 rng(29);
    Scanned scanned;
    for (int k = 0; k < 120; ++k) {
        SCOPED_TRACE("instance " + std::to_string(k));
        scan_as_judged(
            Penalizer(blocked_distances(rng, k % 4), std::nullopt), rng, k % 3 != 0, scanned);
        ASSERT_FALSE(HasFailure());
    }
    EXPECT_GT(scanned.accepted, 5000);
    std::printf("%ld accepted moves on bounded scans\n", scanned.accepted);
}

// The same for distances past 32 bits: on the 64-bit copies, and past them in 128-bit sums.
TEST(Differential, WideScansStopWhereJudgingEachCandidateDoes) {
    std::mt19937_64 rng(37);
    Scanned scanned;
    for (int k = 0; k < 120; ++k) {
        SCOPED_TRACE("instance " + std::to_string(k));
        scan_as_judged(Penalizer(wide_distances(rng, k % wide_families), std::nullopt),
                       rng,
                       k % 3 != 0,
                       scanned);
        ASSERT_FALSE(HasFailure());
    }
    EXPECT_GT(scanned.accepted, 3000);
    std::printf("%ld accepted moves on wide scans\n", scanned.accepted);
}

// Days whose routes come on time during a descent, on more locations than a scan's blocks hold:
// windows of a few hours to a few days from the morning on (or a whole week, where every route is
// on time), jobs of up to ten minutes, with hours or without; travel of a few seconds (ties
// everywhere), of minutes, or of more than 16 bits, and now and then negative (no travel).
Instance on_time_instance(std::mt19937_64& rng) {
    const auto uniform = [&](std::int64_t low, std::int64_t high) {
        return std::uniform_int_distribution<std::int64_t>(low, high)(rng);
    };
    const auto n = static_cast<std::size_t>(uniform(2, 110));
    const std::int64_t kind = uniform(0, 2);
    const std::int64_t low = kind == 2 ? 70'000 : 0;
    const std::int64_t high = kind == 0 ? 3 : kind == 1 ? 900 : 71'000;
    const bool week = uniform(0, 3) == 0;
    Instance instance;
    instance.distance = random_distances(rng, n);
    TimeScheduler scheduler;
    if (uniform(0, 1) == 0) {
        scheduler.operation_times = OperationTimes(TimeOfDay{8 * 3600, 0}, TimeOfDay{18 * 3600, 0});
    }
    scheduler.duration_matrix = testing::square<Duration>(n, [&] {
        return Duration::of_seconds(uniform(0, 30) == 0 ? -uniform(1, 9) : uniform(low, high));
    });
    const std::int64_t reach = kind == 2 ? static_cast<std::int64_t>(n) * 86'400 : 3 * 86'400;
    for (std::size_t k = 0; k < n; ++k) {
        scheduler.job_durations.push_back(Duration::of_seconds(uniform(0, 600)));
        const Instant start{testing::monday + 8 * 3600 + uniform(0, 2 * 3600), 0};
        const std::int64_t length = week ? 7 * reach : uniform(3600, reach);
        scheduler.time_windows.push_back(
            TimeWindows{{TimeWindow(start, start + Duration::of_seconds(length))}});
    }
    instance.scheduler = std::move(scheduler);
    return instance;
}

// The same with time inputs: days that come on time, late routes over days and nights, and
// monotone schedules, where the scans pass over candidates by travel, share the states of their
// first runs and cut on floors.
TEST(Differential, TimedScansStopWhereJudgingEachCandidateDoes) {
    std::mt19937_64 rng(31);
    Scanned scanned;
    for (int k = 0; k < 120; ++k) {
        SCOPED_TRACE("instance " + std::to_string(k));
        const Instance instance = k % 4 == 3   ? late_instance(rng)
                                  : k % 4 == 2 ? nights_instance(rng)
                                  : k % 4 == 1 ? monotone_instance(rng)
                                               : on_time_instance(rng);
        scan_as_judged(Penalizer(instance.distance, instance.scheduler), rng, k % 3 != 0, scanned);
        ASSERT_FALSE(HasFailure());
    }
    EXPECT_GT(scanned.accepted, 4000);
    EXPECT_GT(scanned.on_time, 20'000);
    std::printf("%ld accepted moves on timed scans, %ld scans on time\n",
                scanned.accepted,
                scanned.on_time);
}

// The one-pass copy of a matrix's first n columns is the copy, least legs and largest entry that
// their own passes give: across bands of rows (64) and off them, on rows longer than n, with
// entries up to 2^16 - 1; none where an entry of the first n columns needs more, wherever it
// lies, and none for n < 2.
TEST(Differential, NarrowedCopyIsTheDenseCopyWithItsLeastLegs) {
    std::mt19937_64 rng(53);
    for (const std::size_t n : {1, 2, 3, 63, 64, 65, 130}) {
        for (int k = 0; k < 6; ++k) {
            SCOPED_TRACE("n " + std::to_string(n) + " k " + std::to_string(k));
            const std::uint64_t high = k % 2 == 0 ? 1000 : UINT16_MAX;
            std::vector<std::vector<std::uint64_t>> rows(n);
            for (auto& row : rows) {
                row.resize(n + rng() % 3);
                for (auto& entry : row) {
                    entry = rng() % (high + 1);
                }
            }
            // Past the first n columns, an entry that fits no 16 bits is never read.
            rows[rng() % n].push_back(UINT16_MAX + 1);
            const RaggedRows<std::uint64_t> matrix(rows);
            const auto row = [&](std::size_t a) { return matrix[a]; };
            const auto made = NarrowedCopy<std::uint16_t>::make(n, row);
            ASSERT_EQ(made.has_value(), n >= 2);
            if (!made) {
                continue;
            }
            const auto copy = DenseCopy<std::uint16_t>::make(
                n, [&](std::size_t a, std::size_t b) { return matrix[a][b]; });
            const LeastLegs least = LeastLegs::of(copy);
            std::uint64_t largest = 0;
            for (std::size_t a = 0; a < n; ++a) {
                largest = std::max(largest, *std::max_element(matrix[a], matrix[a] + n));
            }
            EXPECT_TRUE(made->copy.rows == copy.rows);
            EXPECT_TRUE(made->copy.columns == copy.columns);
            EXPECT_EQ(made->least.out, least.out);
            EXPECT_EQ(made->least.in, least.in);
            EXPECT_EQ(made->largest, largest);
            rows[rng() % n][rng() % n] = UINT16_MAX + 1;
            EXPECT_FALSE(NarrowedCopy<std::uint16_t>::make(n, [&](std::size_t a) {
                             return rows[a].data();
                         }).has_value());
        }
    }
}

// Every swap that gives a tour shorter than current's plus a slack is among the partners that
// SwapPartners makes (from any first row: the pairs of rows from it on), its length walked in
// full: on small tours, where the pairs at the ends of the route and the ones a single
// position apart are many, with entries 0..3 (ties everywhere) or up to 1000, a diagonal of
// zeros or of any entries (which no route's leg reads), and slacks of 0 (distances) to 3.
TEST(Differential, SwapPartnersHoldEveryImprovingSwap) {
    std::mt19937_64 rng(43);
    long improving = 0;
    for (int k = 0; k < 3000; ++k) {
        const auto n = static_cast<std::size_t>(5 + rng() % 36);
        const std::uint64_t high = k % 2 == 0 ? 3 : 1000;
        const auto copy = DenseCopy<std::uint16_t>::make(n, [&](std::size_t a, std::size_t b) {
            return a == b && k % 4 < 2 ? 0 : rng() % (high + 1);
        });
        const struct {
            const std::uint16_t* rows;
            const std::uint16_t* columns;
        } legs{copy.rows.data(), copy.columns.data()};
        const auto length = [&](const Route& r) {
            std::int64_t total = 0;
            for (std::size_t p = 0; p < n; ++p) {
                total += copy.rows[r[p] * n + r[(p + 1) % n]];
            }
            return total;
        };
        const Route route = shuffled_route(n, rng);
        const auto slack = static_cast<std::int64_t>(rng() % 4);
        const std::size_t first_row = k % 3 == 0 ? rng() % n : 0;
        SwapPartners partners;
        if (!partners.make(legs, route, first_row, slack)) {
            continue;
        }
        ASSERT_TRUE(partners.covers(first_row, slack));
        for (std::size_t i = first_row; i < n; ++i) {
            const std::vector<std::uint32_t> of_i(partners.begin(i, 0), partners.end(i));
            for (std::size_t j = i + 2; j < n; ++j) {
                Route moved = route;
                swap_positions(moved, i, j);
                if (length(moved) - length(route) < slack) {
                    ++improving;
                    EXPECT_TRUE(std::find(of_i.begin(), of_i.end(), j) != of_i.end())
                        << "n " << n << " slack " << slack << " i " << i << " j " << j;
                }
            }
        }
        ASSERT_FALSE(HasFailure());
    }
    EXPECT_GT(improving, 10'000);
}

// One SwapPartners kept over a walk of routes, each a few exchanges of locations from the last
// (at times none), made from any first row with a slack of 0 or now and then 3, makes the rows
// that one made anew for the same route makes, and stops at the cap where it does: the lists it
// keeps where a location's neighbours stayed, those it finds again, those it writes afresh in
// turn and those it drops (past the cap, or for another slack) change nothing. Entries 0..3
// open most slots or pass the cap; entries up to 1000 leave few pairs.
TEST(Differential, SwapPartnersKeptOverMovesAreTheOnesMadeAnew) {
    std::mt19937_64 rng(53);
    long made = 0;
    long over = 0;
    for (int k = 0; k < 200; ++k) {
        const auto n = static_cast<std::size_t>(5 + rng() % 60);
        const std::uint64_t high = k % 2 == 0 ? 3 : 1000;
        const auto copy = DenseCopy<std::uint16_t>::make(
            n, [&](std::size_t, std::size_t) { return rng() % (high + 1); });
        const struct {
            const std::uint16_t* rows;
            const std::uint16_t* columns;
        } legs{copy.rows.data(), copy.columns.data()};
        Route route = shuffled_route(n, rng);
        SwapPartners kept;
        for (int step = 0; step < 40; ++step) {
            for (std::uint64_t m = rng() % 4; m > 0; --m) {
                std::swap(route[rng() % n], route[rng() % n]);
            }
            const std::size_t first_row = step % 2 == 0 ? 0 : rng() % n;
            const std::int64_t slack = step % 5 == 4 ? 3 : 0;
            SwapPartners anew;
            const bool made_anew = anew.make(legs, route, first_row, slack);
            ASSERT_EQ(kept.make(legs, route, first_row, slack), made_anew)
                << "n " << n << " step " << step;
            if (!made_anew) {
                ++over;
                continue;
            }
            ++made;
            for (std::size_t i = first_row; i < n; ++i) {
                ASSERT_EQ(std::vector<std::uint32_t>(kept.begin(i, 0), kept.end(i)),
                          std::vector<std::uint32_t>(anew.begin(i, 0), anew.end(i)))
                    << "n " << n << " step " << step << " i " << i;
            }
        }
    }
    EXPECT_GT(made, 2000);
    EXPECT_GT(over, 500);
}

// The swaps' totals of a scan over j, with i's legs read once, are moved_total's: on legs of
// 0..1000 and on legs near 2^63, whose sums wrap.
TEST(Differential, SwapTotalsAreTheMovedTotalsOfSwaps) {
    std::mt19937_64 rng(47);
    long compared = 0;
    for (int k = 0; k < 400; ++k) {
        const auto n = static_cast<std::size_t>(4 + rng() % 30);
        const bool wrapping = k % 4 == 0;
        const DistanceMatrix matrix{testing::square<std::uint64_t>(
            n, [&] { return wrapping ? (std::uint64_t{1} << 63) - rng() % 5000 : rng() % 1001; })};
        const Route r = shuffled_route(n, rng);
        const auto leg = [&](std::size_t a, std::size_t b) { return matrix.rows[a][b]; };
        const RowLegs<std::uint64_t, decltype(leg)> legs{leg, r};
        LegSums<std::uint64_t> sums;
        sums.resize(n);
        sums.refresh(r, 0, n - 1, leg);
        const std::uint64_t total = sums.forward[n - 1] + leg(r[n - 1], r[0]);
        const LocalMove swap{LocalMove::Kind::swap};
        for (std::size_t i = 0; i + 1 < n; ++i) {
            const SwapTotals swapped(total, sums, legs, r, i);
            for (std::size_t j = i + 1; j < n; ++j) {
                const std::uint64_t moved = moved_total(total, sums, legs, r, swap, i, j);
                if (j >= i + 2 && j + 1 < n) {
                    ASSERT_EQ(swapped.at(j), moved) << "n " << n << " i " << i << " j " << j;
                    ++compared;
                }
                ASSERT_EQ(swapped.or_moved(total, i, j), moved) << "n " << n << " i " << i;
            }
        }
    }
    EXPECT_GT(compared, 30'000);
}

// The same from kicked local optima, as the companion's search starts most descents: where
// few pairs can improve, and the scans of swaps on distances judge only the pairs that
// SwapPartners finds (from SwapPartners::least_locations on, which every 8th instance has).
// Distances as above, and days that come on time (the travel's scans).
TEST(Differential, ScansFromKickedOptimaStopWhereJudgingEachCandidateDoes) {
    std::mt19937_64 rng(41);
    Scanned scanned;
    for (int k = 0; k < 160; ++k) {
        SCOPED_TRACE("instance " + std::to_string(k));
        if (k % 8 == 0) {
            const std::uint64_t least = SwapPartners::least_locations;
            scan_as_judged(
                Penalizer(blocked_distances(rng, k / 8 % 4, least, least + 40), std::nullopt),
                rng,
                k % 3 != 0,
                scanned,
                true);
        } else if (k % 2 == 0) {
            scan_as_judged(Penalizer(blocked_distances(rng, k / 2 % 4), std::nullopt),
                           rng,
                           k % 3 != 0,
                           scanned,
                           true);
        } else {
            const Instance instance = on_time_instance(rng);
            scan_as_judged(
                Penalizer(instance.distance, instance.scheduler), rng, k % 3 != 0, scanned, true);
        }
        ASSERT_FALSE(HasFailure());
    }
    EXPECT_GT(scanned.accepted, 1000);
    std::printf("%ld accepted moves on scans from kicked optima, %ld scans on time\n",
                scanned.accepted,
                scanned.on_time);
}

// Windows in the manner of TSPTW benchmarks, made along the route 0..n-1 so that it is on time:
// locations of a square, travel of their Manhattan distance in seconds (now and then
// negative: none), jobs of up to half a minute (now and then none), and at each location a window
// from its arrival along that route less up to `width` to its job's end plus up to `width`, of a
// few seconds to ten minutes. Now and then a location has a second window, or a job its window
// does not fit (see misfit_at). The order of windows then rules out most long segments of an
// on-time scan.
Instance ordered_windows_instance(std::mt19937_64& rng) {
    const auto uniform = [&](std::int64_t low, std::int64_t high) {
        return std::uniform_int_distribution<std::int64_t>(low, high)(rng);
    };
    const auto n = static_cast<std::size_t>(uniform(2, 110));
    const std::int64_t widths[] = {0, 3, 60, 600};
    const std::int64_t width = widths[uniform(0, 3)];
    // Now and then a square of 10 x 10, where instants tie.
    const std::int64_t side = uniform(0, 2) == 0 ? 10 : 1000;
    std::vector<std::pair<std::int64_t, std::int64_t>> points(n);
    for (auto& point : points) {
        point = {uniform(0, side), uniform(0, side)};
    }
    Instance instance;
    instance.distance = random_distances(rng, n);
    TimeScheduler scheduler;
    scheduler.duration_matrix = testing::square<Duration>(n, [] { return Duration{}; });
    for (std::size_t a = 0; a < n; ++a) {
        for (std::size_t b = 0; b < n; ++b) {
            const std::int64_t seconds = std::abs(points[a].first - points[b].first) +
                                         std::abs(points[a].second - points[b].second);
            scheduler.duration_matrix[a][b] =
                Duration::of_seconds(uniform(0, 40) == 0 ? -uniform(1, 9) : seconds);
        }
    }
    // In one instance of eight, one location's job does not fit its window: every route late.
    const std::size_t misfit_at = uniform(0, 7) == 0 ? rng() % n : n;
    std::int64_t arrival = testing::monday + 8 * 3600;
    for (std::size_t k = 0; k < n; ++k) {
        if (k > 0) {
            arrival += positive_seconds(scheduler.duration_matrix[k - 1][k]);
        }
        const std::int64_t job = uniform(0, 10) == 0 ? 0 : uniform(1, 30);
        // The route starts at its first location's first window.
        const std::int64_t opens = k == 0 ? arrival : arrival - uniform(0, width);
        const std::int64_t closes = arrival + job + uniform(0, width);
        std::vector<TimeWindow> windows{TimeWindow(Instant{opens, 0}, Instant{closes, 0})};
        if (uniform(0, 15) == 0) {
            windows.emplace_back(Instant{closes + 100, 0}, Instant{closes + 200, 0});
        }
        const bool misfit = k == misfit_at;
        scheduler.job_durations.push_back(
            Duration::of_seconds(misfit ? closes - opens + uniform(1, 9) : job));
        scheduler.time_windows.push_back(TimeWindows{std::move(windows)});
        arrival += misfit ? closes - opens + 9 : job;
    }
    instance.scheduler = std::move(scheduler);
    return instance;
}

// The route along ordered windows (0..n - 1), the k-th of every three with a segment of it
// reversed (late from there, most often) or shuffled.
Route along_windows(std::size_t n, int k, std::mt19937_64& rng) {
    Route route(n);
    std::iota(route.begin(), route.end(), std::size_t{0});
    if (k % 3 == 1) {
        const std::size_t a = rng() % n;
        const std::size_t b = a + rng() % (n - a);
        std::reverse(route.begin() + static_cast<std::ptrdiff_t>(a),
                     route.begin() + static_cast<std::ptrdiff_t>(b));
    } else if (k % 3 == 2) {
        route = shuffled_route(n, rng);
    }
    return route;
}

// Asks `first_late(move, i, from, to)`, which gives where candidates start that are later than
// some lateness and that lateness, of every move at every pair, in chunks of random length as a
// scan asks (the chunks of one (move, i) in order), and checks each candidate it rules out
// against a full evaluation of it. How many it ruled out.
template <class FirstLate>
long check_ruled_out(const Penalizer& penalizer,
                     const Route& route,
                     std::mt19937_64& rng,
                     FirstLate first_late) {
    const std::size_t n = route.size();
    std::uniform_int_distribution<std::size_t> chunk(1, 40);
    long ruled_out = 0;
    for (const LocalMove move : local_moves) {
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t from = i + std::max<std::size_t>(2, move.amount) - 1; from < n;) {
                const std::size_t to = std::min(n, from + chunk(rng));
                const auto [late, lateness] = first_late(move, i, from, to);
                EXPECT_GE(late, from);
                EXPECT_LE(late, to);
                for (std::size_t j = late; j < to; ++j) {
                    Route moved = route;
                    move(moved, i, j);
                    ++ruled_out;
                    EXPECT_GT(penalizer.penalize(moved, false).time_report->lateness.seconds,
                              lateness)
                        << "move " << static_cast<int>(move.kind) << "/" << move.amount << " at ("
                        << i << ", " << j << ")";
                }
                if (::testing::Test::HasFailure()) {
                    return ruled_out;
                }
                from = to;
            }
        }
    }
    return ruled_out;
}

// Sums what `ruled_out_of(k, instance, penalizer, route)` rules out over `count` instances of
// ordered windows, each with a route along its windows, kicked or shuffled (see along_windows);
// it stops at the first instance that fails.
template <class RuledOut>
long over_routes_along_windows(std::mt19937_64& rng, int count, RuledOut ruled_out_of) {
    long ruled_out = 0;
    for (int k = 0; k < count; ++k) {
        SCOPED_TRACE("instance " + std::to_string(k));
        const Instance instance = ordered_windows_instance(rng);
        const Penalizer penalizer(instance.distance, instance.scheduler);
        const Route route = along_windows(instance.distance.row_count(), k, rng);
        ruled_out += ruled_out_of(k, instance, penalizer, route);
        if (::testing::Test::HasFailure()) {
            break;
        }
    }
    return ruled_out;
}

// Every candidate that WindowOrder rules out is later by a full evaluation than its works before
// i (the route's) plus the slack, for every move at every pair and slacks of 0 (current on time)
// to ten minutes (a walk goes on from where the last call for its (move, i) stopped): over
// routes along the windows, kicked or shuffled.
TEST(Differential, CandidatesThatTheOrderOfWindowsRulesOutAreLate) {
    std::mt19937_64 rng(53);
    const long ruled_out = over_routes_along_windows(
        rng,
        60,
        [&](int k, const Instance& instance, const Penalizer& penalizer, const Route& route) {
            const std::size_t n = route.size();
            const TimeScheduler& scheduler = *instance.scheduler;
            const auto schedule = WholeSecondSchedule::make(scheduler, n);
            EXPECT_TRUE(schedule);
            std::optional<WindowOrder> order;
            if (schedule) {
                order = WindowOrder::make(*schedule, n);
            }
            if (!order) {
                return 0L;
            }
            order->refresh(route, 0, SIZE_MAX);
            // The lateness of the route's works before each position.
            std::vector<std::int64_t> before(n);
            WholeSecondState state{route_start(scheduler, route[0]).seconds, 0};
            for (std::size_t p = 0; p < n; ++p) {
                before[p] = state.lateness;
                schedule->work(state, scheduler, route[p]);
                if (p + 1 < n) {
                    schedule->travel(
                        state, positive_seconds(scheduler.duration_matrix[route[p]][route[p + 1]]));
                }
            }
            const std::int64_t slacks[] = {0, 1, 30, 600};
            return check_ruled_out(
                penalizer,
                route,
                rng,
                [&](LocalMove move, std::size_t i, std::size_t from, std::size_t to) {
                    const std::int64_t slack = k % 2 == 0 ? 0 : slacks[rng() % 4];
                    return std::pair{order->first_late(move, i, from, to, slack),
                                     before[i] + slack};
                });
        });
    EXPECT_GT(ruled_out, 100'000);
    std::printf("%ld candidates ruled out by the order of windows\n", ruled_out);
}

// Every candidate that first_late_behind rules out is later by a full evaluation than the
// lateness it was asked about: the route's own, none, or up to twice the route's, for every move
// at every pair (rotations to the left, which it leaves to their prefix, included): over routes
// along the windows, kicked or shuffled.
TEST(Differential, CandidatesThatWorksMovedBehindRuleOutAreLate) {
    std::mt19937_64 rng(61);
    const long ruled_out = over_routes_along_windows(
        rng,
        90,
        [&](int, const Instance& instance, const Penalizer& penalizer, const Route& route) {
            const std::size_t n = route.size();
            const TimeScheduler& scheduler = *instance.scheduler;
            std::optional<CurrentSchedule> cache = CurrentSchedule::make(scheduler, n);
            EXPECT_TRUE(cache);
            std::optional<WindowOrder> order;
            if (cache) {
                order = WindowOrder::make(cache->schedule(), n);
            }
            if (!order) {
                return 0L;
            }
            cache->refresh(scheduler, route, 0, SIZE_MAX);
            order->refresh(route, 0, SIZE_MAX);
            const std::int64_t own = penalizer.penalize(route, false).time_report->lateness.seconds;
            return check_ruled_out(
                penalizer,
                route,
                rng,
                [&](LocalMove move, std::size_t i, std::size_t from, std::size_t to) {
                    const std::int64_t asked[] = {
                        own,
                        0,
                        static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(2 * own + 1))};
                    const std::int64_t lateness = asked[rng() % 3];
                    return std::pair{first_late_behind(*cache, *order, move, i, from, to, lateness),
                                     lateness};
                });
        });
    EXPECT_GT(ruled_out, 50'000);
    std::printf("%ld candidates ruled out by the works moved behind\n", ruled_out);
}

// Scans over those windows, from the route along them (on time throughout) or from it kicked
// (late first), against judging each candidate in turn: the scans stop before the tails that the
// order of windows shows later than current.
TEST(Differential, ScansOverOrderedWindowsStopWhereJudgingEachCandidateDoes) {
    std::mt19937_64 rng(59);
    Scanned scanned;
    for (int k = 0; k < 100; ++k) {
        SCOPED_TRACE("instance " + std::to_string(k));
        const Instance instance = ordered_windows_instance(rng);
        const std::size_t n = instance.distance.row_count();
        Route start(n);
        std::iota(start.begin(), start.end(), std::size_t{0});
        if (k % 2 == 1 && n >= 4) {
            const std::size_t a = rng() % (n - 3);
            std::rotate(start.begin() + static_cast<std::ptrdiff_t>(a + 1),
                        start.begin() + static_cast<std::ptrdiff_t>(a + 2),
                        start.begin() +
                            static_cast<std::ptrdiff_t>(std::min(n, a + 2 + rng() % 20)));
        }
        scan_as_judged(Penalizer(instance.distance, instance.scheduler),
                       rng,
                       k % 3 != 0,
                       scanned,
                       false,
                       &start);
        ASSERT_FALSE(HasFailure());
    }
    EXPECT_GT(scanned.on_time, 50'000);
    std::printf("%ld accepted moves on scans over ordered windows, %ld scans on time\n",
                scanned.accepted,
                scanned.on_time);
}

TEST(Differential, EveryCandidateIsJudgedAsInFull) {
    std::mt19937_64 rng(7);
    for (const auto& [family, make, count] :
         {std::tuple{"random", &random_instance, 1500},
          std::tuple{"late", +[](std::mt19937_64& g) { return late_instance(g); }, 300},
          std::tuple{"long", &long_instance, 300},
          std::tuple{"monotone", &monotone_instance, 400},
          std::tuple{"nights", &nights_instance, 40},
          std::tuple{"far", &far_instance, 60},
          std::tuple{
              "wide",
              +[](std::mt19937_64& g) {
                  return Instance{wide_distances(g, static_cast<int>(g() % wide_families), 40), {}};
              },
              300}}) {
        Judged judged;
        for (int k = 0; k < count; ++k) {
            SCOPED_TRACE(std::string(family) + " instance " + std::to_string(k));
            judge_every_candidate(make(rng), rng, judged, std::string(family) == "long");
            ASSERT_FALSE(HasFailure());
        }
        EXPECT_GT(judged.better, judged.candidates / 50);
        std::printf(
            "%s: %ld candidates judged, %ld better\n", family, judged.candidates, judged.better);
    }
}

// The closed form for actions that wait for no window, against the simulation itself, on starts
// all round the clock and lengths around a day's opening time (ending exactly at closing time
// included), with and without operating hours.
TEST(Differential, OpenClockEndsActionsWhereTheSimulationDoes) {
    const std::optional<OperationTimes> hour_sets[] = {
        std::nullopt,
        OperationTimes(TimeOfDay{8 * 3600, 0}, TimeOfDay{17 * 3600, 0}),
        OperationTimes(TimeOfDay{0, 0}, TimeOfDay{3600, 0}),
        OperationTimes(TimeOfDay{0, 0}, TimeOfDay{86'399, 0}),
        OperationTimes(TimeOfDay{86'000, 0}, TimeOfDay{86'399, 0}),
    };
    const std::int64_t lengths[] = {
        1, 59, 3599, 3600, 3601, 32'400, 32'401, 86'399, 86'400, 200'000};
    for (const auto& hours : hour_sets) {
        const OpenClock clock = OpenClock::of(hours);
        // Starts on the day before 1970 as well, where the day number is negative.
        for (std::int64_t start = -86'400; start < 86'400 * 2; start += 1201) {
            for (const std::int64_t length : lengths) {
                for (const std::int64_t offset : {0, 1, -1}) {
                    const Instant from{start + offset, 0};
                    const Duration d = Duration::of_seconds(length);
                    // Recording takes the loop, so this compares the closed form with it.
                    const TimeReport travel =
                        action_report(Action::travel(d, from), Hours(hours), true);
                    const TimeReport quiet =
                        action_report(Action::travel(d, from), Hours(hours), false);
                    ASSERT_EQ(quiet.end_time, travel.end_time);
                    ASSERT_EQ(quiet.waiting_time, travel.waiting_time);
                    ASSERT_EQ(clock.end(from, length), travel.end_time)
                        << "start " << from.seconds << " length " << length;
                    // The same end through the clock's count, as runs of actions add up.
                    ASSERT_EQ(clock.at_open_second(clock.open_seconds(from.seconds) + length),
                              travel.end_time.seconds)
                        << "start " << from.seconds << " length " << length;
                }
            }
        }
        // Starts exactly at opening and closing, lengths that end exactly at closing time.
        if (hours) {
            const std::int64_t open = hours->daily_start.seconds;
            const std::int64_t close = hours->daily_end.seconds;
            for (const std::int64_t at : {open, close, open - 1, close - 1}) {
                for (const std::int64_t length : {close - open, close - at, 2 * (close - open)}) {
                    if (length <= 0) {
                        continue;
                    }
                    const Instant from{testing::monday + at, 0};
                    const TimeReport travel = action_report(
                        Action::travel(Duration::of_seconds(length), from), Hours(hours), false);
                    ASSERT_EQ(clock.end(from, length), travel.end_time)
                        << "start " << at << " length " << length;
                    ASSERT_EQ(clock.at_open_second(clock.open_seconds(from.seconds) + length),
                              travel.end_time.seconds)
                        << "start " << at << " length " << length;
                }
            }
        }
    }
}

// Long works under short hours, quiet against recorded: the same end and figures whether the loop
// passes days at once or walks them piece by piece, and where passing stops (a window's end, the
// end if done now leaving its window, a later window opening) the same decisions.
TEST(Differential, LongWorksPassDaysAsTheLoopWalksThem) {
    std::mt19937_64 rng(11);
    long passed = 0;
    for (int k = 0; k < 20'000; ++k) {
        const auto uniform = [&](std::int64_t low, std::int64_t high) {
            return std::uniform_int_distribution<std::int64_t>(low, high)(rng);
        };
        const std::optional<OperationTimes> hours = short_hours(rng);
        const std::int64_t open = (hours->daily_end - hours->daily_start).seconds;
        const TimeWindows windows{long_windows(rng)};
        const std::int64_t offset =
            uniform(0, 1) == 0 ? uniform(-24, 1200) * 3600 : uniform(-86'400, 50 * 86'400);
        const Instant start{windows.windows.front().start.seconds + offset, 0};
        const Duration job = Duration::of_seconds(uniform(1, 60 * open));
        SCOPED_TRACE("case " + std::to_string(k));
        const Action work = Action::work(job, windows, 0, start);
        const TimeReport walked = action_report(work, Hours(hours), true);
        const TimeReport quiet = action_report(work, Hours(hours), false);
        ASSERT_EQ(quiet.end_time, walked.end_time);
        ASSERT_EQ(quiet.working_time, walked.working_time);
        ASSERT_EQ(quiet.waiting_time, walked.waiting_time);
        ASSERT_EQ(quiet.lateness, walked.lateness);
        passed += walked.schedule.size() > 10 ? 1 : 0;
    }
    // Most cases span enough days to pass some at once.
    EXPECT_GT(passed, 5'000);
}

// Hours 08:00-09:00 close 23 h a night. Ten hours of work from Monday 08:00 would end at 18:00,
// and that end moves 23 h later each night: on the second night it reaches Wednesday 16:00, where
// the first window ends and the next begins. There the next window answers, so the rest of the
// work is put off: passing a second night at once would miss that.
TEST(Differential, PassingDaysStopsWhereTheEndMeetsTheNextWindow) {
    using testing::on_day;
    const std::optional<OperationTimes> hours =
        OperationTimes(testing::clock(8), testing::clock(9));
    const TimeWindows windows{
        {TimeWindow(on_day(-1, 0), on_day(2, 16)), TimeWindow(on_day(2, 16), on_day(100, 0))}};
    for (const Duration job : {testing::hours(10), testing::hours(46), testing::hours(47)}) {
        const Action work = Action::work(job, windows, 0, on_day(0, 8));
        const TimeReport walked = action_report(work, Hours(hours), true);
        const TimeReport quiet = action_report(work, Hours(hours), false);
        EXPECT_EQ(quiet.end_time, walked.end_time) << job;
        EXPECT_EQ(quiet.waiting_time, walked.waiting_time) << job;
        EXPECT_EQ(quiet.lateness, walked.lateness) << job;
    }
}

}  // namespace
}  // namespace ambling_heron
