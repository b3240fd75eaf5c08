/*
 * Holds the microsecond conversion and the failure exits that the inline range checks in the
 * header call.
 */
#include "time/duration.hpp"

#include "error.hpp"

#include <string>

namespace ambling_heron {

void Duration::fail_out_of_bounds(std::int64_t seconds) {
    fail("duration seconds out of bounds: " + std::to_string(seconds));
}

// For -0.5 s, stored as (-1, 500'000'000), whole seconds give 0 and sub_nanos -500'000'000, so the
// result is -500'000.
std::int64_t Duration::whole_microseconds() const {
    // The sub-second part carries the sign of the whole duration once seconds are truncated.
    const std::int64_t sub_nanos = seconds < 0 && nanos > 0 ? nanos - nanos_per_second : nanos;
    std::int64_t micros = 0;
    // Durations within max_seconds can still overflow here, from about 9.2e12 seconds on.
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
