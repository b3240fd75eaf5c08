#pragma once

#include "error.hpp"
#include "local_moves/local_moves.hpp"
#include "penalties/time/operation_times.hpp"
#include "penalties/time/time_windows.hpp"
#include "time/instant.hpp"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

// Expects `statement` to throw ambling_heron::Error whose message is exactly `message`.
#define EXPECT_THROW_MSG(statement, message)                                                       \
    do {                                                                                           \
        try {                                                                                      \
            statement;                                                                             \
            ADD_FAILURE() << "no exception from " #statement;                                      \
        } catch (const ::ambling_heron::Error& error) {                                            \
            EXPECT_EQ(std::string(error.what()), std::string(message));                            \
        }                                                                                          \
    } while (false)

namespace ambling_heron {

// How many of values[first..end-1] are at least `threshold`, one by one.
inline std::size_t plain_count(const std::vector<std::int32_t>& values,
                               std::size_t first,
                               std::size_t end,
                               std::int64_t threshold) {
    std::size_t count = 0;
    for (std::size_t k = first; k < end; ++k) {
        count += values[k] >= threshold ? 1 : 0;
    }
    return count;
}

// Readable values in failure messages (and no raw bytes, padding included, in test names).
inline std::ostream& operator<<(std::ostream& out, Duration d) {
    return out << d.seconds << "s+" << d.nanos << "ns";
}

inline std::ostream& operator<<(std::ostream& out, TimeOfDay t) {
    return out << "tod " << t.seconds << "s+" << t.nanos << "ns";
}

inline std::ostream& operator<<(std::ostream& out, Instant t) {
    return out << "unix " << t.seconds << "s+" << t.nanos << "ns";
}

inline std::ostream& operator<<(std::ostream& out, const OperationTimes& hours) {
    return out << "[" << hours.daily_start << ", " << hours.daily_end << ")";
}

inline std::ostream& operator<<(std::ostream& out, const TimeWindow& window) {
    return out << "[" << window.start << ", " << window.end << "]";
}

}  // namespace ambling_heron

namespace ambling_heron::testing {

// 2024-01-01, a Monday, at 00:00:00 UTC.
inline constexpr std::int64_t monday = 1'704'067'200;

inline Instant on_day(int day, int hours, int minutes = 0, int seconds = 0) {
    return Instant{monday + day * 86'400 + hours * 3600 + minutes * 60 + seconds, 0};
}

inline Instant at(int hours, int minutes = 0) {
    return on_day(0, hours, minutes);
}

inline Duration hours(std::int64_t h, std::int64_t m = 0, std::int64_t s = 0) {
    return Duration::of_seconds(h * 3600 + m * 60 + s);
}

// An n x n matrix whose entries `draw` gives, row by row.
template <class Entry, class Draw>
std::vector<std::vector<Entry>> square(std::size_t n, Draw draw) {
    std::vector<std::vector<Entry>> rows(n, std::vector<Entry>(n));
    for (auto& row : rows) {
        for (auto& value : row) {
            value = draw();
        }
    }
    return rows;
}

// A parametrized case's `name` as a test name: letters and digits kept, the rest underscores.
struct CaseName {
    template <class Info>
    std::string operator()(const Info& info) const {
        std::string name = info.param.name;
        for (char& c : name) {
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    }
};

inline TimeOfDay clock(int h, int m = 0, int s = 0) {
    return TimeOfDay{h * 3600 + m * 60 + s, 0};
}

}  // namespace ambling_heron::testing
