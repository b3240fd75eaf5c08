/*
 * Reads raw unsigned seconds as signed times of day or instants, and holds the failure paths of
 * the header's instant arithmetic.
 */
#include "time/instant.hpp"

#include "error.hpp"

#include <string>

namespace ambling_heron {

TimeOfDay TimeOfDay::from_seconds(std::uint64_t raw) {
    const Duration value = Duration::from_seconds(raw);
    // The floored remainder is never negative: for -1 the quotient is -1, giving -1 + 86'400 =
    // 86'399.
    return TimeOfDay{floor_mod(value.seconds, seconds_per_day), 0};
}

Instant Instant::from_unix_seconds(std::uint64_t raw) {
    const auto value = static_cast<std::int64_t>(raw);
    if (value < min_seconds || value > max_seconds) {
        fail("a value was missing: the date of timestamp " + std::to_string(value) +
             " is outside the supported range");
    }
    return Instant{value, 0};
}

void fail_instant_add() {
    fail("adding a duration to a date-time overflowed");
}

void fail_instant_subtract() {
    fail("subtracting a duration from a date-time overflowed");
}

}  // namespace ambling_heron
