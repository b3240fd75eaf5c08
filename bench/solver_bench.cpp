// One descent (no time limit) of the search on seeded random instances.
#include "solver/solver.hpp"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace ambling_heron {
namespace {

// Asymmetric random distances 1..1000.
DistanceMatrix random_matrix(std::size_t n, std::uint64_t seed) {
    std::mt19937_64 generator(seed);
    std::uniform_int_distribution<std::uint64_t> entry(1, 1000);
    DistanceMatrix matrix;
    matrix.rows.assign(n, std::vector<std::uint64_t>(n));
    for (auto& row : matrix.rows) {
        for (auto& value : row) {
            value = entry(generator);
        }
    }
    return matrix;
}

// Random points on a 50 km square driven at 50 km/h, jobs of 5 to 30 minutes and one window of
// 1 to 4 hours per location inside one 08:00-17:00 day: more work than fits, so lateness decides.
TimeScheduler late_day(std::size_t n, std::uint64_t seed) {
    std::mt19937_64 generator(seed);
    std::uniform_real_distribution<double> coordinate(0.0, 50'000.0);
    std::uniform_int_distribution<std::int64_t> job(300, 1800);
    std::uniform_int_distribution<std::int64_t> width(3600, 4 * 3600);
    const std::int64_t day = 1'704'067'200 + 8 * 3600;  // 2024-01-01 08:00
    std::vector<std::pair<double, double>> points(n);
    for (auto& point : points) {
        point = {coordinate(generator), coordinate(generator)};
    }
    TimeScheduler scheduler;
    scheduler.operation_times = OperationTimes(TimeOfDay{8 * 3600, 0}, TimeOfDay{17 * 3600, 0});
    scheduler.duration_matrix.assign(n, std::vector<Duration>(n));
    for (std::size_t a = 0; a < n; ++a) {
        for (std::size_t b = 0; b < n; ++b) {
            const double metres =
                std::hypot(points[a].first - points[b].first, points[a].second - points[b].second);
            scheduler.duration_matrix[a][b] =
                Duration::of_seconds(static_cast<std::int64_t>(metres / (50'000.0 / 3600.0)));
        }
        scheduler.job_durations.push_back(Duration::of_seconds(job(generator)));
        const std::int64_t w = width(generator);
        std::uniform_int_distribution<std::int64_t> opening(0, 9 * 3600 - w);
        const Instant start{day + opening(generator), 0};
        scheduler.time_windows.push_back(
            TimeWindows{{TimeWindow(start, start + Duration::of_seconds(w))}});
    }
    return scheduler;
}

void solve_distance_only(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const DistanceMatrix matrix = random_matrix(n, 42);
    for (auto _ : state) {
        Solver solver(std::nullopt, std::nullopt, matrix);
        solver.solve();
        benchmark::DoNotOptimize(solver.best().distance);
    }
}
BENCHMARK(solve_distance_only)->Arg(50)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

void solve_with_time_windows(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const DistanceMatrix matrix = random_matrix(n, 42);
    const TimeScheduler scheduler = late_day(n, 42);
    for (auto _ : state) {
        Solver solver(std::nullopt, scheduler, matrix);
        solver.solve();
        benchmark::DoNotOptimize(solver.best().distance);
    }
}
BENCHMARK(solve_with_time_windows)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ambling_heron

BENCHMARK_MAIN();
