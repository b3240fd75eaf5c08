#pragma once

#include "time/duration.hpp"
#include "time/instant.hpp"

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
};

}  // namespace ambling_heron
