/*
 * Carries one call from raw inputs to its result record: the solver takes over the scheduler and
 * the matrix, searches, and its best solution is moved into the output.
 */
#include "solve.hpp"

#include "error.hpp"
#include "solver/solver.hpp"

#include <string>
#include <utility>

namespace ambling_heron {

PyOutput solve(SolveInputs inputs, const std::function<void()>& check_interrupt) {
    std::optional<TimeScheduler> scheduler = build_time_scheduler(std::move(inputs.time));
    std::optional<Duration> time_limit;
    // Tests presence, not value: a limit of 0 seconds is still passed on as a limit.
    if (inputs.time_limit) {
        time_limit = Duration::from_seconds(*inputs.time_limit);
    }
    PyOutput output;
    {
        Solver solver(
            time_limit, std::move(scheduler), DistanceMatrix{std::move(inputs.distance_matrix)});
        solver.solve(check_interrupt);
        Solution best = solver.take_best();
        // Two legs of 2^63 already sum to 2^64, one more than the record's distance holds.
        if (best.distance_overflow) {
            fail("the route's distance overflowed: its legs sum past 2^64 - 1");
        }
        output.route = std::move(best.route);
        output.time_report = std::move(best.time_report);
        output.distance = best.distance;
        // Read before the block ends and destroys the solver.
        output.iterations = solver.iterations();
        output.time_taken = solver.time_taken();
    }
    return output;
}

}  // namespace ambling_heron
