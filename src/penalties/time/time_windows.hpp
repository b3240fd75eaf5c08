#pragma once

#include "time/duration.hpp"
#include "time/instant.hpp"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace ambling_heron {

// A span during which work may take place; both ends inclusive.
struct TimeWindow {
    Instant start;
    Instant end;

    TimeWindow(Instant start, Instant end);

    friend bool operator==(const TimeWindow&, const TimeWindow&) = default;
};

struct NextWindow {
    TimeWindow window;
    Duration wait;  // never negative
};

// One location's windows in the caller's order: neither sorted nor merged.
struct TimeWindows {
    std::vector<TimeWindow> windows;

    // The window that applies at t and the wait until it opens; none when the list is empty or t
    // lies after the end of the window at the last position. Meant for ascending, disjoint
    // lists; for any other list the answer is whatever the halving search below lands on.
    std::optional<NextWindow> next_window(Instant t) const;

    // The least whole second at or after t (whole seconds) at which some window starts or ends,
    // rounded down; none when every start and end lies before t. next_window's answer depends
    // on its instant only through how it compares with the starts and ends, so it is the same
    // all over a span before this bound, and a window found there without a wait stays so.
    std::optional<std::int64_t> first_bound_from(std::int64_t t) const;
};

}  // namespace ambling_heron
