#pragma once

#include "time/duration.hpp"
#include "time/instant.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <optional>

namespace ambling_heron {

// Daily operating hours, the same every day; they cannot span midnight.
struct OperationTimes {
    TimeOfDay daily_start;
    TimeOfDay daily_end;  // exclusive: at daily_end the day's activity is over

    OperationTimes(TimeOfDay daily_start, TimeOfDay daily_end);

    // How long until activity may go on; zero exactly within the hours.
    Duration waiting_time(TimeOfDay t) const {
        if (t < daily_start) {
            return daily_start - t;
        }
        if (t < daily_end) {
            return Duration{};
        }
        return Duration::of_seconds(seconds_per_day) + (daily_start - t);
    }
};

// g++'s 128-bit integers, for the high half of a 64-bit product.
__extension__ typedef unsigned __int128 WideProduct;

// Where an action that waits for no window ends. With whole seconds throughout, operating hours
// act as a clock of open seconds: the action ends where that clock has advanced by its length,
// at closing time rather than the next opening when it lands on a day's end. This is what the
// action simulation's loop computes for such an action (a travel, or a work past its last
// window), in a few operations instead of one loop turn per piece and wait.
struct OpenClock {
    bool hours = false;
    std::int64_t opens = 0;        // seconds after midnight
    std::int64_t open_length = 0;  // seconds open per day
    // For open_quotient: ceil(2^64 / L) for the open length L, and the bound below which its
    // product gives the quotient (zero where L is 1, whose reciprocal does not fit).
    std::uint64_t reciprocal = 0;
    std::uint64_t fast_below = 0;

    // None: open around the clock. The hours must be whole seconds.
    static OpenClock of(const std::optional<OperationTimes>& operation_times) {
        if (!operation_times) {
            return OpenClock{};
        }
        OpenClock clock{true,
                        operation_times->daily_start.seconds,
                        operation_times->daily_end.seconds - operation_times->daily_start.seconds};
        const auto length = static_cast<std::uint64_t>(clock.open_length);
        if (length > 1) {
            clock.reciprocal = UINT64_MAX / length + 1;
            clock.fast_below = std::uint64_t{1} << (64 - std::bit_width(length - 1));
        }
        return clock;
    }

    // floor(a / L) with hours. With m = ceil(2^64 / L) and l = ceil(log2 L), m L lies within
    // 2^64 + 2^l, so the high half of a m is the quotient for every a in [0, 2^(64 - l))
    // (Granlund and Montgomery, 1994): a multiplication, where the division took tens of cycles.
    // Every count the clock turns into an instant asks it; counts from 1970 on lie in that range.
    std::int64_t open_quotient(std::int64_t a) const {
        if (static_cast<std::uint64_t>(a) < fast_below) {
            return static_cast<std::int64_t>(
                (static_cast<WideProduct>(static_cast<std::uint64_t>(a)) * reciprocal) >> 64);
        }
        return floor_div(a, open_length);
    }

    // `start` in whole seconds, `length` positive and at most the span left to the instant range
    // (so nothing here can leave 64 bits); the result may still lie past the range.
    Instant end(Instant start, std::int64_t length) const {
        return Instant{end_seconds(start.seconds, length), 0};
    }

    // The clock's count at t: open seconds since the opening of 1970-01-01 (or, open around the
    // clock, t itself). A closed instant counts as the next opening.
    std::int64_t open_seconds(std::int64_t t) const {
        if (!hours) {
            return t;
        }
        const OpenCount count = open_count(t);
        return count.days * open_length + count.within;
    }
    // The same count with hours, as days * open_length + within: the days since 1970-01-01 and
    // the open seconds of t's day up to t, within [0, open_length].
    struct OpenCount {
        std::int64_t days;
        std::int64_t within;
    };
    OpenCount open_count(std::int64_t t) const {
        const std::int64_t day = floor_div_by_positive(t, seconds_per_day);
        return OpenCount{
            day, std::clamp<std::int64_t>(t - day * seconds_per_day - opens, 0, open_length)};
    }

    // The instant at which an action ends when the clock has reached `count` (closing time when
    // that is a day's last open second), so end_seconds(t, length) is
    // at_open_second(open_seconds(t) + length).
    std::int64_t at_open_second(std::int64_t count) const {
        if (!hours) {
            return count;
        }
        return count + opens + nights_at(count) * closed_length();
    }

    // The instant at which the clock reads `count`, reached by actions from the instant `from`,
    // whose count is `from_count`: `from` itself where they took no time, since a closed instant
    // counts as the next opening and at_open_second gives the closing before it.
    std::int64_t
    instant_reached(std::int64_t from, std::int64_t from_count, std::int64_t count) const {
        return count == from_count ? from : at_open_second(count);
    }

    // The night arithmetic of at_open_second, with hours: an action that ends when the clock
    // reaches `count` has waited out nights_at(count) nights, one more at each multiple of the
    // open length, each closed_length() seconds long.
    std::int64_t nights_at(std::int64_t count) const { return open_quotient(count - 1); }
    std::int64_t closed_length() const { return seconds_per_day - open_length; }

    // The end of an action in plain seconds since 1970. The open clock's sum inline wherever
    // it is called, the arithmetic of hours a call of its own.
    [[gnu::always_inline]] std::int64_t end_seconds(std::int64_t start, std::int64_t length) const {
        if (!hours) {
            return start + length;
        }
        return end_seconds_under_hours(start, length);
    }
    std::int64_t end_seconds_under_hours(std::int64_t start, std::int64_t length) const {
        const std::int64_t day = floor_div_by_positive(start, seconds_per_day);
        const std::int64_t time_of_day = start - day * seconds_per_day;
        // Open seconds from the start day's opening to the end, less one (a closed start counts
        // as the next opening); whole open days in it are the nights the action spans. Most
        // actions span at most one, which spares a division by a variable.
        const std::int64_t within =
            std::clamp<std::int64_t>(time_of_day - opens, 0, open_length) + length - 1;
        const std::int64_t nights = within < open_length       ? 0
                                    : within < 2 * open_length ? 1
                                                               : open_quotient(within);
        return (day + nights) * seconds_per_day + opens + within - nights * open_length + 1;
    }
};

// The operating hours as the action loop reads them, made once for a simulation: the times of
// day (absent: open around the clock) and the open clock they make, which the closed forms read.
struct Hours {
    std::optional<OperationTimes> times;
    OpenClock clock;
    // Absent, or both ends in whole seconds: only then do the closed forms apply.
    bool whole = true;

    // Open around the clock. A constructor of its own: through a defaulted argument, g++'s
    // sanitized builds report the guarded reads below as maybe uninitialized.
    Hours()
        : clock(OpenClock::of(std::nullopt)) {}
    explicit Hours(const std::optional<OperationTimes>& times)
        : times(times)
        , clock(OpenClock::of(times))
        , whole(!times || (times->daily_start.nanos == 0 && times->daily_end.nanos == 0)) {}
};

}  // namespace ambling_heron
