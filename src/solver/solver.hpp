#pragma once

#include "local_moves/local_moves.hpp"
#include "output/solution.hpp"
#include "penalizer/penalizer.hpp"
#include "solver/fast/incremental.hpp"
#include "time/duration.hpp"
#include "time/instant.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

namespace ambling_heron {

// Multi-start local search: descents of sweeps of the eight moves, first improvement with
// continuation; without a time limit exactly one descent from the identity route.
class Solver {
public:
    // How candidates are judged. Both give the same decisions; incremental evaluation is used
    // only where the inputs guarantee that no evaluation can fail, full evaluation elsewhere.
    enum class Evaluation { incremental_where_safe, full };

    // Evaluates the identity route 0..n-1, n being the number of rows of the distance matrix.
    Solver(std::optional<Duration> time_limit,
           std::optional<TimeScheduler> time_scheduler,
           DistanceMatrix distance_matrix,
           Evaluation evaluation = Evaluation::incremental_where_safe);

    // The incremental evaluator points at this solver's penalizer: a solver stays where it is made.
    Solver(const Solver&) = delete;
    Solver& operator=(const Solver&) = delete;

    // Runs the whole search once. check_interrupt, when set, is called wherever the clock is read
    // (before each descent and each sweep), within scans (every 8 candidates evaluated in full,
    // every 256 incrementally) and every 16,384 events while the best route's schedule is
    // recorded, and may throw to end the search.
    //
    // With a time limit the scans read the clock as well, at some of their looks for interrupts
    // (every 8 candidates evaluated in full, every 16,384 judged incrementally), and once the
    // limit has passed the scan ends there and the sweep with it: on some inputs one sweep takes
    // minutes, which a check before each sweep alone would let run past any limit. The rest of
    // the search goes as before: the descent is compared with the best and the search ends.
    void solve(const std::function<void()>& check_interrupt = {});

    // One scan of one move over every pair (i, j) with j - i > gap; true when a candidate was
    // accepted.
    bool run_move(LocalMove move, std::size_t gap);

    const Solution& best() const { return best_; }
    // Hands the best solution over, its schedule not copied; best() is empty afterwards.
    Solution take_best() { return std::move(best_); }
    std::uint64_t iterations() const { return iterations_; }
    Duration time_taken() const { return time_taken_; }
    // Candidates judged so far, for benchmarks.
    std::uint64_t candidates() const { return candidates_; }
    // Whether the scans so far judged candidates incrementally (false before the first scan).
    bool incremental() const { return incremental_.has_value(); }

private:
    Duration elapsed() const;  // since the search began
    bool limit_passed() const;
    // Before each descent and sweep, where the clock is read, and within scans, where it is not.
    void look_for_interrupt() const {
        if (check_interrupt_ != nullptr && *check_interrupt_) {
            (*check_interrupt_)();
        }
    }
    // Within a scan, while the search runs with a time limit: whether it has passed, read from
    // the clock; remembered, so that the sweep's later scans end at once.
    bool scan_out_of_time();
    // run_move's scan on the incremental evaluator, and with every candidate evaluated in full.
    bool scan_incremental(LocalMove move, std::size_t gap);
    bool scan_in_full(LocalMove move, std::size_t gap);
    void restart();
    void set_current(Solution solution);
    // The incremental evaluator holds current when there is one.
    const Solution& current() const { return incremental_ ? incremental_->current() : current_; }

    std::optional<Duration> time_limit_;
    Penalizer penalizer_;
    Solution current_;  // without the incremental evaluator
    Solution best_;
    // Elapsed search time is measured on the monotonic clock: a wall clock that steps (NTP, a
    // manual change, a resumed machine) must neither stretch nor cut the search.
    std::chrono::steady_clock::time_point search_start_;
    std::size_t location_count_;
    std::uint64_t iterations_ = 0;
    Duration time_taken_;
    std::uint64_t candidates_ = 0;
    const std::function<void()>* check_interrupt_ = nullptr;  // set while solve runs
    bool scans_timed_ = false;           // scans read the clock: a time limit, while solve runs
    bool out_of_time_ = false;           // a scan found the limit passed
    std::uint64_t next_clock_read_ = 0;  // in candidates judged, for incremental scans
    bool incremental_wanted_ = false;    // the first scan makes the incremental evaluator
    std::optional<IncrementalEvaluator> incremental_;
    // Recycled buffer for candidate routes, so a scan allocates nothing per candidate.
    Route scratch_;
};

}  // namespace ambling_heron
