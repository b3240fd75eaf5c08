/*
 * Turns the raw unsigned-second inputs of a problem into the checked durations, instants and
 * operating hours that the schedule simulation works on. build_time_scheduler drives the
 * conversions one input at a time and drops each raw container once it is converted, so raw and
 * converted copies of different inputs don't pile up. Sizes are not compared between the inputs
 * here.
 */
#include "penalties/time/time_input.hpp"

#include "error.hpp"
#include "large_pages.hpp"
#include "time/instant.hpp"

#include <algorithm>
#include <utility>

namespace ambling_heron {
namespace {

// In order, so that the first value out of range is the one that fails.
std::vector<Duration> convert_durations(const std::vector<std::uint64_t>& raw) {
    std::vector<Duration> durations(raw.size());
    for (std::size_t k = 0; k < raw.size(); ++k) {
        durations[k] = Duration::from_seconds(raw[k]);
    }
    return durations;
}

// Entry by entry in row order, so that the first value out of range is the one that fails; the
// rows keep their lengths. The raw block is handed back a large page at a time once read: the
// call never holds both whole matrices.
RaggedRows<Duration> convert_duration_matrix(RawMatrix raw) {
    RaggedRows<Duration> matrix;
    const std::vector<std::uint64_t, LargePages<std::uint64_t>>& seconds = raw.values;
    matrix.values.reserve(seconds.size());  // written once: no zeros first
    constexpr std::size_t chunk = LargePages<std::uint64_t>::page / sizeof(std::uint64_t);
    for (std::size_t from = 0; from < seconds.size(); from += chunk) {
        // The last chunk may be shorter than a page's worth of entries.
        const std::size_t to = std::min(from + chunk, seconds.size());
        for (std::size_t k = from; k < to; ++k) {
            matrix.values.push_back(Duration::from_seconds(seconds[k]));
        }
        // Only after the inner loop has read the chunk: its raw values are not looked at again.
        release_pages(seconds.data() + from, to - from);
    }
    // Values were converted one for one in the same order, so the raw row starts still fit them.
    matrix.starts = std::move(raw.starts);
    return matrix;
}

// Keeps the order of locations and windows; a location without pairs gets an empty list.
std::vector<TimeWindows> convert_time_windows(const RawWindows& raw) {
    std::vector<TimeWindows> locations;
    locations.reserve(raw.size());
    for (const auto& pairs : raw) {
        TimeWindows windows;
        windows.windows.reserve(pairs.size());
        for (const auto& [start, end] : pairs) {
            // Named locals fix the order, start before end; as arguments of one call they could be
            // converted in either order.
            const Instant from = Instant::from_unix_seconds(start);
            const Instant to = Instant::from_unix_seconds(end);
            windows.windows.emplace_back(from, to);
        }
        locations.push_back(std::move(windows));
    }
    return locations;
}

}  // namespace

Duration TimeScheduler::travel_duration(std::size_t from, std::size_t to) const {
    return duration_matrix.at(from, to);
}

std::optional<OperationTimes> convert_operation_times(std::pair<std::uint64_t, std::uint64_t> raw) {
    const auto [start, end] = raw;
    // The subtraction is unsigned and wraps, so an end before the start gives a huge difference
    // rather than a negative one. Tested before the conversions below: (32400, 118800) differs by
    // 86400 and returns here, without 118800 ever being converted to a time of day.
    if (end - start == static_cast<std::uint64_t>(seconds_per_day) || end == start) {
        return std::nullopt;
    }
    const TimeOfDay daily_start = TimeOfDay::from_seconds(start);
    const TimeOfDay daily_end = TimeOfDay::from_seconds(end);
    return OperationTimes(daily_start, daily_end);
}

std::optional<TimeScheduler> build_time_scheduler(RawTimeInputs inputs) {
    std::optional<RaggedRows<Duration>> duration_matrix;
    if (inputs.duration_matrix) {
        // The matrix is moved into a by-value parameter, so its raw storage is gone when the call
        // returns.
        duration_matrix = convert_duration_matrix(std::move(*inputs.duration_matrix));
        inputs.duration_matrix.reset();
    }
    std::optional<std::vector<Duration>> job_durations;
    if (inputs.job_durations) {
        job_durations = convert_durations(*inputs.job_durations);
        // This input was only read by reference, so the reset is what frees it.
        inputs.job_durations.reset();
    }
    std::optional<std::vector<TimeWindows>> time_windows;
    if (inputs.time_windows) {
        time_windows = convert_time_windows(*inputs.time_windows);
        inputs.time_windows.reset();
    }
    std::optional<OperationTimes> operation_times;
    if (inputs.operation_times) {
        // An empty result here means the same to the scheduler as hours not given.
        operation_times = convert_operation_times(*inputs.operation_times);
    }
    if (!duration_matrix || !job_durations || !time_windows) {
        return std::nullopt;
    }
    return TimeScheduler{operation_times,
                         std::move(*duration_matrix),
                         std::move(*job_durations),
                         std::move(*time_windows)};
}

}  // namespace ambling_heron
