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
    order.suffix_most_end_.resize(n);
    order.suffix_least_start_.resize(n);
    return order;
}

void WindowOrder::refresh(const Route& r, std::size_t from, std::size_t to) {
    walk_.on = false;
    const std::size_t last = std::min(to, n_ - 1);
    for (std::size_t p = from; p <= last; ++p) {
        end_[p] = earliest_end_[r[p]];
        start_[p] = latest_start_[r[p]];
    }
    // Every suffix that holds a changed position, from the last one down; before `from`, where
    // the positions stay, a suffix that comes out as it was leaves every earlier one as it was.
    for (std::size_t p = last + 1; p-- > 0;) {
        const bool inner = p + 1 < n_;
        const std::int64_t least_end = inner ? std::min(end_[p], suffix_end_[p + 1]) : end_[p];
        const std::int64_t most_end = inner ? std::max(end_[p], suffix_most_end_[p + 1]) : end_[p];
        const std::int64_t least_start =
            inner ? std::min(start_[p], suffix_least_start_[p + 1]) : start_[p];
        if (p < from && least_end == suffix_end_[p] && most_end == suffix_most_end_[p] &&
            least_start == suffix_least_start_[p]) {
            break;
        }
        suffix_end_[p] = least_end;
        suffix_most_end_[p] = most_end;
        suffix_least_start_[p] = least_start;
    }
}

namespace {

// A latest start plus a slack (not negative), at most no_start.
std::int64_t plus(std::int64_t start, std::int64_t slack) {
    return start > INT64_MAX - slack ? INT64_MAX : start + slack;
}

}  // namespace

void WindowOrder::start_walk(LocalMove move, std::size_t i, std::int64_t slack) {
    const std::size_t first = facts(move.kind).rotation ? i + move.amount : i + 1;
    std::int64_t least = no_start;
    if (move.kind == LocalMove::Kind::rotate_left) {
        // The locations that every candidate puts last: i..i + k - 1.
        for (std::size_t p = i; p < std::min(first, n_); ++p) {
            least = std::min(least, plus(start_[p], slack));
        }
    }
    // No pair from i on is out of order by more than the slack: nothing to walk.
    const bool none = suffix_most_end_[i] <= plus(suffix_least_start_[i], slack);
    walk_ = Walk{true,
                 move,
                 i,
                 slack,
                 first,
                 none ? first : std::min(n_, first + longest_walk),
                 least,
                 SIZE_MAX};
}

template <LocalMove::Kind K>
void WindowOrder::walk(std::size_t until) {
    const std::size_t i = walk_.i;
    const std::size_t amount = walk_.move.amount;
    const std::int64_t slack = walk_.slack;
    const std::int64_t i_start = plus(start_[i], slack);
    std::int64_t least = walk_.least_start;
    std::size_t j = walk_.next;
    for (; j < until; ++j) {
        bool late = false;
        if constexpr (K == LocalMove::Kind::reverse) {
            least = std::min(least, plus(start_[j - 1], slack));
            late = end_[j] > least;
        } else if constexpr (K == LocalMove::Kind::swap) {
            least = std::min(least, plus(start_[j - 1], slack));
            late = end_[j] > i_start || suffix_end_[j] > least;
        } else if constexpr (K == LocalMove::Kind::rotate_left) {
            late = end_[j] > least;
        } else if constexpr (K == LocalMove::Kind::rotate_right) {
            least = std::min(least, plus(start_[j - amount], slack));
            late = suffix_end_[j] > least;
        }
        // A kind without a rule here is never cut: its scans judge every candidate.
        if (late) {
            walk_.late = j;
            break;
        }
    }
    walk_.next = j;
    walk_.least_start = least;
}

std::size_t WindowOrder::first_late(
    LocalMove move, std::size_t i, std::size_t from, std::size_t to, std::int64_t slack) {
    if (!walk_.on || walk_.move != move || walk_.i != i || walk_.slack != slack) {
        start_walk(move, i, slack);
    }
    const std::size_t until = std::min(to, walk_.until);
    if (walk_.late == SIZE_MAX && walk_.next < until) {
        with_kind(move.kind, [&](auto kind) { walk<decltype(kind)::value>(until); });
    }
    return walk_.late == SIZE_MAX ? to : std::clamp(walk_.late, from, to);
}

}  // namespace ambling_heron
