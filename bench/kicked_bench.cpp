// Descents from kicked local optima, as the companion's search makes them: a local optimum of a
// seeded instance, kicked by a double bridge within 50 positions and relabelled so that the
// kicked route is the identity, solved without a limit through the whole pipeline (time inputs,
// set-up, sweeps, the final recording). And calls with a zero limit at 1,000 locations, which
// convert, set up and record without a descent. Every instance and kick is seeded.
#include "solve.hpp"
#include "tsptw.hpp"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace ambling_heron {
namespace {

using bench::mapped_tsptw;
using bench::monday;
using bench::read_tsptw;

// Asymmetric random distances 1..1000.
RawMatrix random_distances(std::size_t n, std::mt19937_64& generator) {
    std::uniform_int_distribution<std::uint64_t> entry(1, 1000);
    RawMatrix matrix(n, std::vector<std::uint64_t>(n));
    for (auto& value : matrix.values) {
        value = entry(generator);
    }
    return matrix;
}

SolveInputs distances(std::size_t n, std::uint64_t seed) {
    std::mt19937_64 generator(seed);
    SolveInputs inputs;
    inputs.distance_matrix = random_distances(n, generator);
    return inputs;
}

// A day of stops: random distances, travel at 50 km/h between random points of a 50 km square,
// jobs of 5 to 30 minutes, one window of 1 to 4 hours per stop inside 08:00-17:00, and those
// hours: more work than fits, so lateness decides.
SolveInputs day(std::size_t n, std::uint64_t seed) {
    std::mt19937_64 generator(seed);
    std::uniform_real_distribution<double> coordinate(0.0, 50'000.0);
    std::uniform_int_distribution<std::uint64_t> job(300, 1800);
    std::uniform_int_distribution<std::uint64_t> width(3600, 4 * 3600);
    SolveInputs inputs;
    inputs.distance_matrix = random_distances(n, generator);
    std::vector<std::pair<double, double>> points(n);
    for (auto& point : points) {
        point = {coordinate(generator), coordinate(generator)};
    }
    RawMatrix durations(n, std::vector<std::uint64_t>(n));
    std::vector<std::uint64_t> jobs;
    RawWindows windows;
    for (std::size_t a = 0; a < n; ++a) {
        for (std::size_t b = 0; b < n; ++b) {
            const double metres =
                std::hypot(points[a].first - points[b].first, points[a].second - points[b].second);
            durations[a][b] = static_cast<std::uint64_t>(metres / (50'000.0 / 3600.0));
        }
        jobs.push_back(job(generator));
        const std::uint64_t w = width(generator);
        std::uniform_int_distribution<std::uint64_t> opening(0, 9 * 3600 - w);
        const std::uint64_t start = monday + 8 * 3600 + opening(generator);
        windows.push_back({{start, start + w}});
    }
    inputs.time.duration_matrix = std::move(durations);
    inputs.time.job_durations = std::move(jobs);
    inputs.time.time_windows = std::move(windows);
    inputs.time.operation_times = {8 * 3600, 17 * 3600};
    return inputs;
}

// Wide windows in the manner of Dumas: `customers` random points of a 100 x 100 square and a
// depot, rounded Euclidean times, and for each customer a window of up to `width` centred on its
// arrival along a random tour; the depot open over the horizon.
SolveInputs wide_windows(std::size_t customers, std::uint64_t width, std::uint64_t seed) {
    std::mt19937_64 generator(seed);
    std::uniform_real_distribution<double> coordinate(0.0, 100.0);
    const std::size_t n = customers + 1;
    std::vector<std::pair<double, double>> points(n);
    for (auto& point : points) {
        point = {coordinate(generator), coordinate(generator)};
    }
    RawMatrix times(n, std::vector<std::uint64_t>(n));
    for (std::size_t a = 0; a < n; ++a) {
        for (std::size_t b = 0; b < n; ++b) {
            times[a][b] = static_cast<std::uint64_t>(
                std::hypot(points[a].first - points[b].first, points[a].second - points[b].second) +
                0.5);
        }
    }
    std::vector<std::size_t> tour(customers);
    std::iota(tour.begin(), tour.end(), std::size_t{1});
    std::shuffle(tour.begin(), tour.end(), generator);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> windows(n, {0, 1'000'000});
    std::uniform_real_distribution<double> half(0.0, static_cast<double>(width) / 2.0);
    double arrival = 0.0;
    std::size_t previous = 0;
    for (const std::size_t node : tour) {
        arrival += static_cast<double>(times[previous][node]);
        previous = node;
        const double h = half(generator);
        windows[node] = {static_cast<std::uint64_t>(std::max(0.0, arrival - h)),
                         static_cast<std::uint64_t>(arrival + h)};
    }
    return mapped_tsptw(times, windows);
}

// The inputs with location route[k] renamed k, on both axes of the matrices.
SolveInputs relabelled(const SolveInputs& inputs, const Route& route) {
    const auto take = [&](const RawMatrix& matrix) {
        RawMatrix out(route.size(), std::vector<std::uint64_t>(route.size()));
        for (std::size_t a = 0; a < route.size(); ++a) {
            for (std::size_t b = 0; b < route.size(); ++b) {
                out[a][b] = matrix[route[a]][route[b]];
            }
        }
        return out;
    };
    SolveInputs out;
    out.distance_matrix = take(inputs.distance_matrix);
    const RawTimeInputs& time = inputs.time;
    if (time.duration_matrix) {
        out.time.duration_matrix = take(*time.duration_matrix);
    }
    if (time.job_durations) {
        out.time.job_durations.emplace();
        for (const std::size_t k : route) {
            out.time.job_durations->push_back((*time.job_durations)[k]);
        }
    }
    if (time.time_windows) {
        out.time.time_windows.emplace();
        for (const std::size_t k : route) {
            out.time.time_windows->push_back((*time.time_windows)[k]);
        }
    }
    out.time.operation_times = time.operation_times;
    return out;
}

// Exchanges two neighbouring segments inside a window of at most 50 positions: A B C D becomes
// A C B D, which no single move of the descent undoes.
Route double_bridge(const Route& route, std::mt19937_64& generator) {
    const std::size_t n = route.size();
    const std::size_t width = std::min<std::size_t>(n, 50);
    const std::size_t start = std::uniform_int_distribution<std::size_t>(0, n - width)(generator);
    std::vector<std::size_t> cuts(width - 1);
    std::iota(cuts.begin(), cuts.end(), start + 1);
    std::shuffle(cuts.begin(), cuts.end(), generator);
    std::sort(cuts.begin(), cuts.begin() + 3);
    const auto first = static_cast<std::ptrdiff_t>(cuts[0]);
    const auto second = static_cast<std::ptrdiff_t>(cuts[1]);
    const auto third = static_cast<std::ptrdiff_t>(cuts[2]);
    Route kicked(route.begin(), route.begin() + first);
    kicked.insert(kicked.end(), route.begin() + second, route.begin() + third);
    kicked.insert(kicked.end(), route.begin() + first, route.begin() + second);
    kicked.insert(kicked.end(), route.begin() + third, route.end());
    return kicked;
}

// The family's instance by number: 0 and 1 random distances at 1,000 and 2,000 locations, 2 a
// day of 500 stops under 08:00-17:00 hours, 3 Dumas n200w40.001, 4 wide windows at 400
// customers.
SolveInputs family(std::int64_t number) {
    switch (number) {
    case 0:
        return distances(1000, 42);
    case 1:
        return distances(2000, 42);
    case 2:
        return day(500, 42);
    case 3:
        return read_tsptw(std::string(AH_DATA_DIR) + "/tsptw/dumas/n200w40.001.tsptw");
    default:
        return wide_windows(400, 500, 42);
    }
}

// Ten kicks of the family's local optimum (the descent from its identity route), each timed as
// one descent of the pipeline from the kicked route; the copy of the inputs that a call takes
// over is made outside the timing.
void kicked_descent(benchmark::State& state) {
    const SolveInputs inputs = family(state.range(0));
    const Route optimum = solve(inputs).route;
    std::mt19937_64 generator(7);
    std::vector<SolveInputs> kicked;
    for (int kick = 0; kick < 10; ++kick) {
        kicked.push_back(relabelled(inputs, double_bridge(optimum, generator)));
    }
    for (auto _ : state) {
        double seconds = 0;
        for (const SolveInputs& instance : kicked) {
            SolveInputs copy = instance;
            const auto started = std::chrono::steady_clock::now();
            const PyOutput output = solve(std::move(copy));
            seconds +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            benchmark::DoNotOptimize(output.distance);
        }
        state.SetIterationTime(seconds / static_cast<double>(kicked.size()));
    }
}
// 0 distances n = 1,000, 1 distances n = 2,000, 2 a day of 500 stops under hours, 3 Dumas
// n200w40.001, 4 wide windows at 400 customers; time per descent.
BENCHMARK(kicked_descent)
    ->DenseRange(0, 4)
    ->ArgName("family")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// A call with a zero limit, which converts the time inputs, sets up the search and records the
// identity route, at 1,000 locations: 0 distances alone, 1 a day of stops under hours.
void zero_limit(benchmark::State& state) {
    SolveInputs inputs = state.range(0) == 0 ? distances(1000, 42) : day(1000, 42);
    inputs.time_limit = 0;
    for (auto _ : state) {
        double seconds = 0;
        constexpr int calls = 10;
        for (int call = 0; call < calls; ++call) {
            SolveInputs copy = inputs;
            const auto started = std::chrono::steady_clock::now();
            const PyOutput output = solve(std::move(copy));
            seconds +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            benchmark::DoNotOptimize(output.distance);
        }
        state.SetIterationTime(seconds / calls);
    }
}
BENCHMARK(zero_limit)
    ->DenseRange(0, 1)
    ->ArgName("timed")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
}  // namespace ambling_heron
