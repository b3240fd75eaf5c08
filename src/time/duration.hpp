#pragma once

#include <compare>
#include <cstdint>

namespace ambling_heron {

// A signed span of time: whole seconds plus a nanosecond part in [0, 999'999'999], so -0.5 s is
// (-1 s, 500'000'000 ns). The range is ±max_seconds, the whole seconds whose count of
// milliseconds fits in signed 64 bits; every sum and difference is checked against it.
struct Duration {
    static constexpr std::int64_t max_seconds = 9'223'372'036'854'775;
    static constexpr std::int32_t nanos_per_second = 1'000'000'000;

    std::int64_t seconds = 0;
    std::int32_t nanos = 0;

    // An unsigned input read as signed 64-bit seconds (two's complement); fails outside the range.
    // Inline: the time inputs convert every entry of the duration matrix with it.
    static Duration from_seconds(std::uint64_t raw) {
        const auto value = static_cast<std::int64_t>(raw);
        if (value < -max_seconds || value > max_seconds) {
            fail_out_of_bounds(value);
        }
        return Duration{value, 0};
    }
    // Whole seconds that are known to be in range.
    static constexpr Duration of_seconds(std::int64_t seconds) { return Duration{seconds, 0}; }

    bool is_positive() const { return seconds > 0 || (seconds == 0 && nanos > 0); }

    // Whole seconds truncated toward zero.
    std::int64_t whole_seconds() const { return seconds < 0 && nanos > 0 ? seconds + 1 : seconds; }
    // Whole microseconds truncated toward zero; fails when the count does not fit in 64 bits.
    std::int64_t whole_microseconds() const;

    // The failure of from_seconds, out of line.
    [[noreturn]] static void fail_out_of_bounds(std::int64_t seconds);

    bool in_range() const {
        return seconds >= -max_seconds &&
               (seconds < max_seconds || (seconds == max_seconds && nanos == 0));
    }

    friend constexpr auto operator<=>(const Duration&, const Duration&) = default;
};

// Sums and differences of (seconds, nanoseconds) pairs with the nanosecond part kept in
// [0, 999'999'999], for durations, instants and times of day alike. The callers' operands are
// far inside 64 bits, so the raw arithmetic cannot wrap; range checks are the callers'.
template <class Result, class A, class B>
constexpr Result add_parts(A a, B b) {
    Result sum{a.seconds + b.seconds, a.nanos + b.nanos};
    if (sum.nanos >= Duration::nanos_per_second) {
        sum.nanos -= Duration::nanos_per_second;
        ++sum.seconds;
    }
    return sum;
}

template <class Result, class A, class B>
constexpr Result subtract_parts(A a, B b) {
    Result difference{a.seconds - b.seconds, a.nanos - b.nanos};
    if (difference.nanos < 0) {
        difference.nanos += Duration::nanos_per_second;
        --difference.seconds;
    }
    return difference;
}

[[noreturn]] void fail_duration_sum();
[[noreturn]] void fail_duration_difference();

// Hot in the schedule simulation, so inline.
inline Duration operator+(Duration a, Duration b) {
    const auto sum = add_parts<Duration>(a, b);
    if (!sum.in_range()) {
        fail_duration_sum();
    }
    return sum;
}

inline Duration operator-(Duration a, Duration b) {
    const auto difference = subtract_parts<Duration>(a, b);
    if (!difference.in_range()) {
        fail_duration_difference();
    }
    return difference;
}

inline Duration& operator+=(Duration& a, Duration b) {
    a = a + b;
    return a;
}

}  // namespace ambling_heron
