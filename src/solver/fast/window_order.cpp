#include "solver/fast/window_order.hpp"

#include <algorithm>

namespace ambling_heron {

std::optional<WindowOrder> WindowOrder::make(const WholeSecondSchedule& schedule, std::size_t n) {
    WindowOrder order;
    order.n_ = n;
    bool any = false;
    for (std::size_t loc = 0; loc < n; ++loc) {
        const std::int64_t opens = schedule.earliest_start(loc);
        // Only where one window fits a positive job, without hours: then the work ends no earlier
        // than the window opens plus the job, and it is late from a start past the window's end
        // less the job on.
        const bool fits = opens != INT64_MIN;
        any = any || fits;
        order.earliest_end_.push_back(fits ? opens + schedule.job(loc) : no_end);
        order.latest_start_.push_back(fits ? schedule.last_end(loc) - schedule.job(loc) : no_start);
    }
    if (!any) {
        return std::nullopt;
    }
    order.end_.resize(n);
    order.start_.resize(n);
    order.suffix_end_.resize(n);
    return order;
}

void WindowOrder::refresh(const Route& r, std::size_t from, std::size_t to) {
    walk_.on = false;
    const std::size_t last = std::min(to, n_ - 1);
    for (std::size_t p = from; p <= last; ++p) {
        end_[p] = earliest_end_[r[p]];
        start_[p] = latest_start_[r[p]];
    }
    // Every suffix that holds a changed position, from the last one down.
    for (std::size_t p = last + 1; p-- > 0;) {
        suffix_end_[p] = p + 1 < n_ ? std::min(end_[p], suffix_end_[p + 1]) : end_[p];
    }
}

void WindowOrder::start_walk(LocalMove move, std::size_t i) {
    const std::size_t first = facts(move.kind).rotation ? i + move.amount : i + 1;
    std::int64_t least = no_start;
    if (move.kind == LocalMove::Kind::rotate_left) {
        // The locations that every candidate puts last: i..i + k - 1.
        for (std::size_t p = i; p < std::min(first, n_); ++p) {
            least = std::min(least, start_[p]);
        }
    }
    walk_ = Walk{true, move, i, first, std::min(n_, first + longest_walk), least, SIZE_MAX};
}

bool WindowOrder::late_from(std::size_t j) {
    const std::size_t i = walk_.i;
    std::int64_t& least = walk_.least_start;
    switch (walk_.move.kind) {
    case LocalMove::Kind::reverse:
        least = std::min(least, start_[j - 1]);
        return end_[j] > least;
    case LocalMove::Kind::swap:
        least = std::min(least, start_[j - 1]);
        return end_[j] > start_[i] || suffix_end_[j] > least;
    case LocalMove::Kind::rotate_left:
        return end_[j] > least;
    case LocalMove::Kind::rotate_right:
        least = std::min(least, start_[j - walk_.move.amount]);
        return suffix_end_[j] > least;
    }
    return false;
}

std::size_t
WindowOrder::first_late(LocalMove move, std::size_t i, std::size_t from, std::size_t to) {
    if (!walk_.on || walk_.move != move || walk_.i != i) {
        start_walk(move, i);
    }
    const std::size_t until = std::min(to, walk_.until);
    while (walk_.late == SIZE_MAX && walk_.next < until) {
        if (late_from(walk_.next)) {
            walk_.late = walk_.next;
        } else {
            ++walk_.next;
        }
    }
    return walk_.late == SIZE_MAX ? to : std::clamp(walk_.late, from, to);
}

}  // namespace ambling_heron
