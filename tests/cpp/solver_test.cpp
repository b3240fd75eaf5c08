#include "solver/solver.hpp"
#include "test_support.hpp"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <numeric>
#include <random>

namespace ambling_heron {
namespace {

DistanceMatrix random_matrix(std::size_t n, std::uint64_t seed) {
    std::mt19937_64 generator(seed);
    std::uniform_int_distribution<std::uint64_t> entry(1, 1000);
    return DistanceMatrix{testing::square<std::uint64_t>(n, [&] { return entry(generator); })};
}

TEST(Solver, OneDescentEndsInALocalOptimum) {
    const DistanceMatrix matrix = random_matrix(12, 7);
    Solver solver(std::nullopt, std::nullopt, matrix);
    solver.solve();
    EXPECT_EQ(solver.iterations(), 1u);
    Route sorted = solver.best().route;
    std::sort(sorted.begin(), sorted.end());
    Route identity(12);
    std::iota(identity.begin(), identity.end(), std::size_t{0});
    EXPECT_EQ(sorted, identity);

    // No move of the sweep improves the result any more.
    const Penalizer penalizer(matrix, std::nullopt);
    const Solution best = penalizer.penalize(solver.best().route, false);
    EXPECT_EQ(best.distance, solver.best().distance);
    for (const SweepStep& step : sweep) {
        for (std::size_t i = 0; i < 12; ++i) {
            for (std::size_t j = i + step.gap + 1; j < 12; ++j) {
                Route candidate = best.route;
                step.move(candidate, i, j);
                EXPECT_FALSE(penalizer.is_better(penalizer.penalize(candidate, false), best));
            }
        }
    }
}

TEST(Solver, WithoutLimitEveryRunIsTheSame) {
    Solver first(std::nullopt, std::nullopt, random_matrix(20, 3));
    Solver second(std::nullopt, std::nullopt, random_matrix(20, 3));
    first.solve();
    second.solve();
    EXPECT_EQ(first.best().route, second.best().route);
    EXPECT_EQ(first.best().distance, second.best().distance);
}

TEST(Solver, PassedLimitKeepsTheIdentityRoute) {
    Solver solver(Duration::of_seconds(-1), std::nullopt, random_matrix(6, 1));
    solver.solve();
    EXPECT_EQ(solver.iterations(), 0u);
    EXPECT_EQ(solver.best().route, (Route{0, 1, 2, 3, 4, 5}));
    EXPECT_GE(solver.time_taken(), Duration{});
}

TEST(Solver, TwoLocationsTryOnlyTheReversal) {
    // [1, 0] reads the same legs as [0, 1], so nothing is better and the identity stays.
    Solver solver(std::nullopt, std::nullopt, DistanceMatrix{{{0, 5}, {7, 0}}});
    solver.solve();
    EXPECT_EQ(solver.best().route, (Route{0, 1}));
    EXPECT_EQ(solver.best().distance, 12u);
}

TEST(Solver, EmptyMatrixFailsAtConstruction) {
    EXPECT_THROW_MSG(Solver(std::nullopt, std::nullopt, DistanceMatrix{}),
                     "index out of bounds: the len is 0 but the index is 0");
}

TEST(Solver, InterruptCheckRunsBeforeTheDescentAndEndsTheSearch) {
    Solver solver(std::nullopt, std::nullopt, random_matrix(5, 2));
    int calls = 0;
    EXPECT_THROW(solver.solve([&] {
        ++calls;
        throw Error("interrupted");
    }),
                 Error);
    EXPECT_EQ(calls, 1);
}

// Interrupts are looked for inside scans too, both ways of judging candidates (every 8 candidates
// evaluated in full, every 256 judged incrementally); an exception thrown there ends the search.
TEST(Solver, ScansLookForInterruptsBetweenSweeps) {
    for (const auto evaluation :
         {Solver::Evaluation::incremental_where_safe, Solver::Evaluation::full}) {
        Solver solver(std::nullopt, std::nullopt, random_matrix(60, 4), evaluation);
        std::uint64_t calls = 0;
        solver.solve([&] { ++calls; });
        // A sweep judges about 8 * 60 * 60 / 2 candidates, so looks before sweeps alone would be
        // a few dozen at most.
        EXPECT_GE(calls, solver.candidates() / 256) << static_cast<int>(evaluation);

        Solver interrupted(std::nullopt, std::nullopt, random_matrix(60, 4), evaluation);
        std::uint64_t left = 3;  // the looks before the descent and its first sweep, then a scan's
        EXPECT_THROW(interrupted.solve([&] {
            if (--left == 0) {
                throw Error("interrupted");
            }
        }),
                     Error);
        // The third look comes inside the first scan, not after a whole sweep.
        EXPECT_LE(interrupted.candidates(), 256u);
    }
}

// A search whose limit lies far ahead runs until its own monotonic clock says so, and reports
// the time it measured.
TEST(Solver, TimeTakenCoversTheLimit) {
    Solver solver(Duration{0, 50'000'000}, std::nullopt, random_matrix(8, 5));
    solver.solve();
    EXPECT_GT(solver.time_taken(), (Duration{0, 50'000'000}));
    EXPECT_LT(solver.time_taken(), Duration::of_seconds(60));
}

// A day of n locations with one window each between 08:00 and 18:00, jobs of 10 minutes and
// legs of 1 to 60 minutes under hours 08:00-17:00, but location 0's window stays open until the
// last second of 9999: n times its span would leave the instant range, the span once does not.
TimeScheduler far_window_day(std::size_t n, std::uint64_t seed) {
    std::mt19937_64 generator(seed);
    std::uniform_int_distribution<std::int64_t> leg(60, 3600);
    std::uniform_int_distribution<int> opens(8, 16);
    TimeScheduler scheduler;
    scheduler.operation_times = OperationTimes(testing::clock(8), testing::clock(17));
    scheduler.duration_matrix =
        testing::square<Duration>(n, [&] { return Duration::of_seconds(leg(generator)); });
    scheduler.job_durations.assign(n, Duration::of_seconds(600));
    for (std::size_t k = 0; k < n; ++k) {
        const int from = opens(generator);
        scheduler.time_windows.push_back(
            TimeWindows{{TimeWindow(testing::at(from), testing::at(from + 2))}});
    }
    scheduler.time_windows[0] =
        TimeWindows{{TimeWindow(testing::at(8), Instant{253'402'300'799, 0})}};
    return scheduler;
}

// With a time limit the scans read the clock too: a sweep that takes seconds (over 1,000 such
// locations judged incrementally, or over 300 evaluated in full) ends soon after a limit of
// 10 ms, and the search with its first descent. A sweep judges some 4 n^2 candidates.
TEST(Solver, ScansEndSoonAfterThePassedLimit) {
    for (const auto evaluation :
         {Solver::Evaluation::incremental_where_safe, Solver::Evaluation::full}) {
        const std::size_t n = evaluation == Solver::Evaluation::full ? 300 : 1000;
        Solver solver(
            Duration{0, 10'000'000}, far_window_day(n, 8), random_matrix(n, 8), evaluation);
        solver.solve();
        EXPECT_EQ(solver.incremental(), evaluation != Solver::Evaluation::full);
        EXPECT_EQ(solver.iterations(), 1u) << static_cast<int>(evaluation);
        EXPECT_LT(solver.candidates(), n * n) << static_cast<int>(evaluation);
        EXPECT_LT(solver.time_taken(), Duration::of_seconds(20)) << static_cast<int>(evaluation);
    }
}

}  // namespace
}  // namespace ambling_heron
