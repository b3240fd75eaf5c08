#pragma once

#include "output/solution.hpp"
#include "penalties/time/time_input.hpp"
#include "penalties/time/time_output.hpp"
#include "time/duration.hpp"

#include <cstdint>
#include <functional>
#include <optional>

namespace ambling_heron {

// The raw inputs of one call, as converted from Python; the pipeline takes them over.
struct SolveInputs {
    RawMatrix distance_matrix;
    RawTimeInputs time;
    std::optional<std::uint64_t> time_limit;  // seconds
};

// The result record of one call.
struct PyOutput {
    Route route;
    std::optional<TimeReport> time_report;
    std::uint64_t distance = 0;
    std::uint64_t iterations = 0;
    Duration time_taken;
};

// Time inputs, time limit, solver construction, search, result, in that order; the first failure
// ends the call with Error. check_interrupt is handed to the search (Solver::solve).
PyOutput solve(SolveInputs inputs, const std::function<void()>& check_interrupt = {});

}  // namespace ambling_heron
