#include "time/instant.hpp"

#include "error.hpp"

#include <chrono>
#include <string>

namespace ambling_heron {

TimeOfDay TimeOfDay::from_seconds(std::uint64_t raw) {
    const Duration value = Duration::from_seconds(raw);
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

Instant Instant::now() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    const auto whole = std::chrono::floor<std::chrono::seconds>(since_epoch);
    const auto rest = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - whole);
    return Instant{whole.count(), static_cast<std::int32_t>(rest.count())};
}

void fail_instant_add() {
    fail("adding a duration to a date-time overflowed");
}

void fail_instant_subtract() {
    fail("subtracting a duration from a date-time overflowed");
}

}  // namespace ambling_heron
