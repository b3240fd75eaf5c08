#include "penalties/time/time_windows.hpp"

#include "error.hpp"

#include <cstddef>

namespace ambling_heron {

TimeWindow::TimeWindow(Instant start, Instant end)
    : start(start)
    , end(end) {
    AH_CHECK(start <= end);
}

std::optional<NextWindow> TimeWindows::next_window(Instant t) const {
    const std::size_t len = windows.size();
    if (len == 0 || t > windows[len - 1].end) {
        return std::nullopt;
    }
    std::size_t size = len;
    std::size_t base = 0;
    while (size > 1) {
        const std::size_t half = size / 2;
        const std::size_t mid = base + half;
        if (!(windows[mid].start > t)) {
            base = mid;
        }
        size -= half;
    }
    if (windows[base].start == t) {
        return NextWindow{windows[base], Duration{}};
    }
    const std::size_t idx = windows[base].start < t ? base + 1 : base;
    if (idx == 0) {
        return NextWindow{windows[0], windows[0].start - t};
    }
    const TimeWindow& previous = windows[idx - 1];
    if (previous.start <= t && t <= previous.end) {
        return NextWindow{previous, Duration{}};
    }
    // idx < len here: t is not after the last end, so base + 1 only leaves the list when the
    // last window contains t, which the test above has answered.
    const TimeWindow& next = windows[idx];
    return NextWindow{next, t < next.start ? next.start - t : Duration{}};
}

std::optional<std::int64_t> TimeWindows::first_bound_from(std::int64_t t) const {
    std::optional<std::int64_t> least;
    for (const TimeWindow& window : windows) {
        for (const std::int64_t bound : {window.start.seconds, window.end.seconds}) {
            // An instant with a sub-second part lies after its whole second, so taking that
            // second can only make the bound earlier than it is.
            if (bound >= t && (!least || bound < *least)) {
                least = bound;
            }
        }
    }
    return least;
}

}  // namespace ambling_heron
