/*
 * Converts durations from raw seconds and to microseconds with range checks, and holds the failure
 * paths that the header's inline operators take when a result leaves the range.
 */
#include "time/duration.hpp"

#include "error.hpp"

#include <string>

namespace ambling_heron {

Duration Duration::from_seconds(std::uint64_t raw) {
    const auto value = static_cast<std::int64_t>(raw);
    if (value < -max_seconds || value > max_seconds) {
        fail("duration seconds out of bounds: " + std::to_string(value));
    }
    return Duration{value, 0};
}

std::int64_t Duration::whole_microseconds() const {
    // The sub-second part carries the sign of the whole duration once seconds are truncated.
    const std::int64_t sub_nanos = seconds < 0 && nanos > 0 ? nanos - nanos_per_second : nanos;
    std::int64_t micros = 0;
    // Both parts now share a sign, so the division truncates toward zero: (-1 s, 500'000'000 ns)
    // gives 0 and -500'000'000, hence -500'000.
    if (__builtin_mul_overflow(whole_seconds(), std::int64_t{1'000'000}, &micros) ||
        __builtin_add_overflow(micros, sub_nanos / 1000, &micros)) {
        fail("a value was missing: the time taken does not fit in 64-bit microseconds");
    }
    return micros;
}

void fail_duration_sum() {
    fail("adding two durations overflowed");
}

void fail_duration_difference() {
    fail("subtracting two durations overflowed");
}

}  // namespace ambling_heron
