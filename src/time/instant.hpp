#pragma once

#include "time/duration.hpp"

#include <compare>
#include <cstdint>

namespace ambling_heron {

inline constexpr std::int64_t seconds_per_day = 86'400;

// Days from 1970-01-01 to y-m-d in the proleptic Gregorian calendar (negative before 1970).
// std::chrono::year stops at ±32767, too short for the instant range, hence our own arithmetic.
constexpr std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146'097 + static_cast<std::int64_t>(doe) - 719'468;
}

constexpr std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

constexpr std::int64_t floor_mod(std::int64_t a, std::int64_t b) {
    return a - floor_div(a, b) * b;
}

// The same for a positive divisor: where a is not negative, an unsigned division, which by a
// constant takes a multiplication and a shift where the signed floor takes several more steps.
// Every action under daily hours asks them, of instants and clock counts from 1970 on.
constexpr std::int64_t floor_div_by_positive(std::int64_t a, std::int64_t b) {
    return a >= 0 ? static_cast<std::int64_t>(static_cast<std::uint64_t>(a) /
                                              static_cast<std::uint64_t>(b))
                  : floor_div(a, b);
}

constexpr std::int64_t floor_mod_by_positive(std::int64_t a, std::int64_t b) {
    return a >= 0 ? static_cast<std::int64_t>(static_cast<std::uint64_t>(a) %
                                              static_cast<std::uint64_t>(b))
                  : floor_mod(a, b);
}

// Seconds since midnight (0 to 86399) plus a nanosecond part.
struct TimeOfDay {
    std::int64_t seconds = 0;
    std::int32_t nanos = 0;

    // Seconds after midnight: read as a signed duration (checked like every input duration), then
    // wrapped into one day, so -1 becomes 23:59:59 and 90000 becomes 01:00:00.
    static TimeOfDay from_seconds(std::uint64_t raw);

    friend constexpr auto operator<=>(const TimeOfDay&, const TimeOfDay&) = default;
};

// The difference of two times of day: a signed duration within one day.
inline Duration operator-(TimeOfDay a, TimeOfDay b) {
    return subtract_parts<Duration>(a, b);
}

// A UTC date-time without zone, held as whole seconds since 1970-01-01 00:00:00 plus a
// nanosecond part, so that the schedule simulation does plain integer arithmetic. The calendar
// date only matters at the edges: the time of day is seconds modulo 86400 and Unix seconds are
// the seconds themselves.
//
// Range: -262143-01-01 00:00:00 to 262142-12-31 23:59:59.999999999 (proleptic Gregorian), about
// ±262,000 years around 1970. Arithmetic that leaves it fails.
struct Instant {
    static constexpr std::int64_t min_seconds = days_from_civil(-262'143, 1, 1) * seconds_per_day;
    static constexpr std::int64_t max_seconds =
        days_from_civil(262'142, 12, 31) * seconds_per_day + seconds_per_day - 1;

    std::int64_t seconds = 0;
    std::int32_t nanos = 0;

    // A Unix timestamp read as signed 64-bit seconds; fails when its date is out of range.
    static Instant from_unix_seconds(std::uint64_t raw);

    // The whole second at or below the instant.
    std::int64_t unix_seconds() const { return seconds; }
    TimeOfDay time_of_day() const {
        return TimeOfDay{floor_mod_by_positive(seconds, seconds_per_day), nanos};
    }

    friend constexpr auto operator<=>(const Instant&, const Instant&) = default;
};

[[noreturn]] void fail_instant_add();
[[noreturn]] void fail_instant_subtract();

// Hot in the schedule simulation, so inline. Durations stay within ±9.3e15 s and instants within
// ±8.3e12 s, so the raw sums cannot wrap before the range check.
inline Instant operator+(Instant t, Duration d) {
    const auto sum = add_parts<Instant>(t, d);
    if (sum.seconds < Instant::min_seconds || sum.seconds > Instant::max_seconds) {
        fail_instant_add();
    }
    return sum;
}

inline Instant operator-(Instant t, Duration d) {
    const auto difference = subtract_parts<Instant>(t, d);
    if (difference.seconds < Instant::min_seconds || difference.seconds > Instant::max_seconds) {
        fail_instant_subtract();
    }
    return difference;
}

// Two instants lie at most 1.7e13 s apart, well inside the duration range.
inline Duration operator-(Instant a, Instant b) {
    return subtract_parts<Duration>(a, b);
}

}  // namespace ambling_heron
