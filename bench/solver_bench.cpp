// One descent (no time limit) of the search, incremental against full evaluation, on seeded
// random instances and mapped TSPTW benchmark instances; then restarts within a time limit.
#include "solver/solver.hpp"
#include "tsptw.hpp"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace ambling_heron {
namespace {

// Asymmetric random distances 1..1000.
DistanceMatrix random_matrix(std::size_t n, std::uint64_t seed) {
    std::mt19937_64 generator(seed);
    std::uniform_int_distribution<std::uint64_t> entry(1, 1000);
    DistanceMatrix matrix;
    matrix.rows = RaggedRows<std::uint64_t>(n, std::vector<std::uint64_t>(n));
    for (auto& value : matrix.rows.values) {
        value = entry(generator);
    }
    return matrix;
}

// A distance matrix with time inputs over the same locations.
struct Mapped {
    DistanceMatrix distance;
    TimeScheduler scheduler;
};

// Random points on a 50 km square, jobs of 5 to 30 minutes and one window of 1 to 4 hours per
// location inside the `span` seconds from 08:00 on 2024-01-01; each leg's distance and travel
// seconds as `leg` gives them for its metres.
template <class Leg>
Mapped stops(std::size_t n, std::uint64_t seed, std::int64_t span, Leg leg) {
    std::mt19937_64 generator(seed);
    std::uniform_real_distribution<double> coordinate(0.0, 50'000.0);
    std::uniform_int_distribution<std::int64_t> job(300, 1800);
    std::uniform_int_distribution<std::int64_t> width(3600, 4 * 3600);
    const std::int64_t day = 1'704'067'200 + 8 * 3600;  // 2024-01-01 08:00
    std::vector<std::pair<double, double>> points(n);
    for (auto& point : points) {
        point = {coordinate(generator), coordinate(generator)};
    }
    Mapped mapped;
    mapped.distance.rows = RaggedRows<std::uint64_t>(n, std::vector<std::uint64_t>(n));
    mapped.scheduler.duration_matrix = RaggedRows<Duration>(n, std::vector<Duration>(n));
    for (std::size_t a = 0; a < n; ++a) {
        for (std::size_t b = 0; b < n; ++b) {
            const auto [distance, seconds] = leg(
                std::hypot(points[a].first - points[b].first, points[a].second - points[b].second));
            mapped.distance.rows[a][b] = distance;
            mapped.scheduler.duration_matrix[a][b] = Duration::of_seconds(seconds);
        }
        mapped.scheduler.job_durations.push_back(Duration::of_seconds(job(generator)));
        const std::int64_t w = width(generator);
        std::uniform_int_distribution<std::int64_t> opening(0, span - w);
        const Instant start{day + opening(generator), 0};
        mapped.scheduler.time_windows.push_back(
            TimeWindows{{TimeWindow(start, start + Duration::of_seconds(w))}});
    }
    return mapped;
}

// Stops driven at 50 km/h with windows inside one 08:00-17:00 day, open then: more work than
// fits, so lateness decides.
TimeScheduler late_day(std::size_t n, std::uint64_t seed) {
    Mapped mapped = stops(n, seed, 9 * 3600, [](double metres) {
        return std::pair{std::uint64_t{0}, static_cast<std::int64_t>(metres / (50'000.0 / 3600.0))};
    });
    mapped.scheduler.operation_times =
        OperationTimes(TimeOfDay{8 * 3600, 0}, TimeOfDay{17 * 3600, 0});
    return std::move(mapped.scheduler);
}

// Days of stops: distances in tens of metres and travel seconds the same figures (36 km/h),
// windows inside 08:00-18:00, under the given daily hours if any. A descent of many stops spans
// days (weeks under hours), so its late stretches pass many nights.
Mapped days(std::size_t n, std::uint64_t seed, std::optional<OperationTimes> hours) {
    Mapped mapped = stops(n, seed, 10 * 3600, [](double metres) {
        const auto tens = static_cast<std::int64_t>(std::lround(metres / 10.0));
        return std::pair{static_cast<std::uint64_t>(tens), tens};
    });
    mapped.scheduler.operation_times = hours;
    return mapped;
}

// Daily hours open for `seconds`: from 08:00, or from midnight when that would pass midnight.
OperationTimes open_for(std::int64_t seconds) {
    const std::int64_t opens = 8 * 3600 + seconds < seconds_per_day ? 8 * 3600 : 0;
    return OperationTimes(TimeOfDay{opens, 0}, TimeOfDay{opens + seconds, 0});
}

// Dumas et al. instance mapped as bench/tsptw.hpp maps it, so that zero lateness means a
// feasible tour, as the core's records.
Mapped read_tsptw(const std::string& path) {
    SolveInputs inputs = bench::read_tsptw(path);
    Mapped mapped;
    mapped.distance.rows = std::move(inputs.distance_matrix);
    mapped.scheduler = *build_time_scheduler(std::move(inputs.time));
    return mapped;
}

// One descent, either way; reports the time per candidate judged.
void descend(benchmark::State& state,
             const DistanceMatrix& matrix,
             const std::optional<TimeScheduler>& scheduler,
             Solver::Evaluation evaluation) {
    std::uint64_t candidates = 0;
    for (auto _ : state) {
        Solver solver(std::nullopt, scheduler, matrix, evaluation);
        solver.solve();
        candidates += solver.candidates();
        benchmark::DoNotOptimize(solver.best().distance);
        if (evaluation == Solver::Evaluation::incremental_where_safe && !solver.incremental()) {
            state.SkipWithError("the inputs did not allow incremental evaluation");
        }
    }
    state.counters["candidates"] =
        benchmark::Counter(static_cast<double>(candidates), benchmark::Counter::kAvgIterations);
    state.counters["per_candidate"] = benchmark::Counter(
        static_cast<double>(candidates), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

Solver::Evaluation evaluation_of(const benchmark::State& state) {
    return state.range(1) == 0 ? Solver::Evaluation::full
                               : Solver::Evaluation::incremental_where_safe;
}

void distance_only(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    descend(state, random_matrix(n, 42), std::nullopt, evaluation_of(state));
}
// Second argument: 0 full evaluation, 1 incremental.
BENCHMARK(distance_only)
    ->ArgsProduct({{50, 100, 200, 500}, {0, 1}})
    ->ArgNames({"n", "incremental"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Large instances, incremental evaluation only (a full evaluation of every candidate at 2,000
// locations would take hours): per-candidate cost against size, where the matrix outgrows the
// caches.
void large_distance_only(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    descend(state, random_matrix(n, 42), std::nullopt, Solver::Evaluation::incremental_where_safe);
}
BENCHMARK(large_distance_only)
    ->Arg(200)
    ->Arg(1000)
    ->Arg(2000)
    ->ArgName("n")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Distances alone that the dense copies cannot hold, incremental evaluation only: second
// argument 0 for entries between 2^32 and 2^33, 1 for "no road" legs of 10^17 on every 7th leg
// out of each location among legs of 1..1000 (tours that may pass 2^64 - 1).
void wide_distance_only(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    DistanceMatrix matrix = random_matrix(n, 42);
    for (std::size_t a = 0; a < n; ++a) {
        for (std::size_t b = 0; b < n; ++b) {
            if (state.range(1) == 0) {
                matrix.rows[a][b] = (std::uint64_t{1} << 32) + matrix.rows[a][b] * 4'000'000;
            } else if (a != b && (a + b) % 7 == 0) {
                matrix.rows[a][b] = 100'000'000'000'000'000;
            }
        }
    }
    descend(state, matrix, std::nullopt, Solver::Evaluation::incremental_where_safe);
}
BENCHMARK(wide_distance_only)
    ->ArgsProduct({{200, 1000, 2000}, {0, 1}})
    ->ArgNames({"n", "no_road"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void late_time_windows(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    descend(state, random_matrix(n, 42), late_day(n, 42), evaluation_of(state));
}
BENCHMARK(late_time_windows)
    ->ArgsProduct({{50, 100, 200}, {0, 1}})
    ->ArgNames({"n", "incremental"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void on_time_dumas(benchmark::State& state) {
    const char* file = state.range(0) == 100 ? "n100w40.001.tsptw" : "n200w40.001.tsptw";
    const Mapped mapped = read_tsptw(std::string(AH_DATA_DIR) + "/tsptw/dumas/" + file);
    descend(state, mapped.distance, mapped.scheduler, evaluation_of(state));
}
BENCHMARK(on_time_dumas)
    ->ArgsProduct({{100, 200}, {0, 1}})
    ->ArgNames({"n", "incremental"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// One descent on the days above, the fast path only (a full evaluation of every candidate at
// 1,000 stops under hours takes hours): second argument 0 for distances alone, 1 with windows,
// 2 with windows under 08:00-17:00 hours.
void timed_days(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const Mapped mapped =
        days(n, 42, state.range(1) == 2 ? std::optional(open_for(9 * 3600)) : std::nullopt);
    const std::optional<TimeScheduler> scheduler =
        state.range(1) == 0 ? std::nullopt : std::optional(mapped.scheduler);
    descend(state, mapped.distance, scheduler, Solver::Evaluation::incremental_where_safe);
}
BENCHMARK(timed_days)
    ->ArgsProduct({{100, 200, 500, 1000}, {0, 1, 2}})
    ->ArgNames({"n", "inputs"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The fast path against the full one on the days under daily hours open from one second to all
// but the day's last second, at 40 stops; and open one second a day at 60, where a 5-minute job
// spans 300 nights.
void open_hours(benchmark::State& state) {
    const Mapped mapped =
        days(static_cast<std::size_t>(state.range(1)), 42, open_for(state.range(0)));
    descend(state,
            mapped.distance,
            mapped.scheduler,
            state.range(2) == 0 ? Solver::Evaluation::full
                                : Solver::Evaluation::incremental_where_safe);
}
BENCHMARK(open_hours)
    ->ArgsProduct({{1, 7, 60, 600, 3600, 4 * 3600, 9 * 3600, 16 * 3600, seconds_per_day - 1},
                   {40},
                   {0, 1}})
    ->Args({1, 60, 0})
    ->Args({1, 60, 1})
    ->ArgNames({"open", "n", "incremental"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The instance with its locations in a seeded random order: a descent from its identity route is
// one from a random route of the original, as a restart makes, but the same in every run.
Mapped shuffled(const Mapped& mapped, std::uint64_t seed) {
    const std::size_t n = mapped.distance.row_count();
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::shuffle(order.begin(), order.end(), std::mt19937_64(seed));
    Mapped out;
    out.distance.rows = RaggedRows<std::uint64_t>(n, std::vector<std::uint64_t>(n));
    out.scheduler.operation_times = mapped.scheduler.operation_times;
    out.scheduler.duration_matrix = RaggedRows<Duration>(n, std::vector<Duration>(n));
    for (std::size_t a = 0; a < n; ++a) {
        for (std::size_t b = 0; b < n; ++b) {
            out.distance.rows[a][b] = mapped.distance.rows[order[a]][order[b]];
            out.scheduler.duration_matrix[a][b] =
                mapped.scheduler.duration_matrix[order[a]][order[b]];
        }
        out.scheduler.job_durations.push_back(mapped.scheduler.job_durations[order[a]]);
        out.scheduler.time_windows.push_back(mapped.scheduler.time_windows[order[a]]);
    }
    return out;
}

// Descents from random routes, as a search within a time limit makes them (most of them late
// for most of their length): the mapped TSPTW instances of 100 to 200 locations and the late
// day, ten seeded starts each; time per descent.
void random_starts(benchmark::State& state) {
    Mapped mapped;
    switch (state.range(0)) {
    case 0:
        mapped = read_tsptw(std::string(AH_DATA_DIR) + "/tsptw/dumas/n100w40.001.tsptw");
        break;
    case 1:
        mapped = read_tsptw(std::string(AH_DATA_DIR) + "/tsptw/ohlmann-thomas/n150w120.001.tsptw");
        break;
    case 2:
        mapped = read_tsptw(std::string(AH_DATA_DIR) + "/tsptw/dumas/n200w40.001.tsptw");
        break;
    case 3:
        mapped = read_tsptw(std::string(AH_DATA_DIR) + "/tsptw/dasilva-urrutia/n200w100.001.tsptw");
        break;
    default: {
        const auto n = static_cast<std::size_t>(state.range(0) == 4 ? 100 : 200);
        mapped = Mapped{random_matrix(n, 42), late_day(n, 42)};
    }
    }
    constexpr std::uint64_t starts = 10;
    std::vector<Mapped> instances;
    for (std::uint64_t seed = 1; seed <= starts; ++seed) {
        instances.push_back(shuffled(mapped, seed));
    }
    for (auto _ : state) {
        for (const Mapped& instance : instances) {
            Solver solver(std::nullopt, instance.scheduler, instance.distance);
            solver.solve();
            benchmark::DoNotOptimize(solver.best().distance);
        }
    }
    state.counters["per_descent"] = benchmark::Counter(
        static_cast<double>(starts), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// 0 n100w40.001, 1 n150w120.001, 2 n200w40.001, 3 n200w100.001, 4 and 5 the late day at 100 and
// 200 locations.
BENCHMARK(random_starts)
    ->DenseRange(0, 5)
    ->ArgName("instance")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Restarts until a 5-second limit, either way: descents completed per second at 100 locations.
void restarts_in_five_seconds(benchmark::State& state) {
    constexpr std::size_t n = 100;
    const DistanceMatrix matrix = random_matrix(n, 42);
    std::optional<TimeScheduler> scheduler;
    if (state.range(0) == 1) {
        scheduler = late_day(n, 42);
    }
    std::uint64_t descents = 0;
    for (auto _ : state) {
        Solver solver(Duration::of_seconds(5), scheduler, matrix, evaluation_of(state));
        solver.solve();
        descents += solver.iterations();
    }
    state.counters["descents_per_second"] =
        benchmark::Counter(static_cast<double>(descents) / 5.0, benchmark::Counter::kAvgIterations);
}
// First argument: 0 distance only, 1 the late day.
BENCHMARK(restarts_in_five_seconds)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"late_day", "incremental"})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace
}  // namespace ambling_heron

BENCHMARK_MAIN();
