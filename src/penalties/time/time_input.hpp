#pragma once

#include "penalties/time/operation_times.hpp"
#include "penalties/time/time_windows.hpp"
#include "ragged_rows.hpp"
#include "time/duration.hpp"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace ambling_heron {

using RawMatrix = RaggedRows<std::uint64_t>;
using RawWindows = std::vector<std::vector<std::pair<std::uint64_t, std::uint64_t>>>;

// The time inputs of one problem. Sizes are not invariants: a location index that a vector is
// too short for fails when the schedule simulation reads it.
struct TimeScheduler {
    std::optional<OperationTimes> operation_times;  // absent: open around the clock
    RaggedRows<Duration> duration_matrix;
    std::vector<Duration> job_durations;
    std::vector<TimeWindows> time_windows;

    // duration_matrix[from][to], the row index checked first.
    Duration travel_duration(std::size_t from, std::size_t to) const;
};

struct RawTimeInputs {
    std::optional<RawMatrix> duration_matrix;
    std::optional<std::vector<std::uint64_t>> job_durations;
    std::optional<RawWindows> time_windows;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> operation_times;
};

// Converts and checks every time input that is given, in the order duration matrix, job
// durations, time windows, operation times; a scheduler exists only when the first three are
// all given, but the others are converted and checked even then.
std::optional<TimeScheduler> build_time_scheduler(RawTimeInputs inputs);

// Operating hours from (start, end) seconds after midnight: absent when end - start is 86400
// modulo 2^64 or end equals start.
std::optional<OperationTimes> convert_operation_times(std::pair<std::uint64_t, std::uint64_t> raw);

}  // namespace ambling_heron
