#include "solver/solver.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <numeric>
#include <random>
#include <utility>

#if __has_include(<pthread.h>)
#include <pthread.h>
#define AH_HAS_PTHREAD_ATFORK 1
#endif

namespace ambling_heron {
namespace {

Route identity_route(std::size_t n) {
    Route route(n);
    std::iota(route.begin(), route.end(), std::size_t{0});
    return route;
}

std::mt19937_64 seeded_generator() {
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device()};
    return std::mt19937_64(seed);
}

// Bumped in the child of every fork: a forked process copies its parent's generators, and
// workers forked from one parent would otherwise all draw the same restarts.
std::atomic<std::uint64_t> fork_generation{0};

std::mt19937_64& thread_generator() {
#ifdef AH_HAS_PTHREAD_ATFORK
    [[maybe_unused]] static const int registered = pthread_atfork(
        nullptr, nullptr, [] { fork_generation.fetch_add(1, std::memory_order_relaxed); });
#endif
    thread_local std::uint64_t generation = fork_generation.load(std::memory_order_relaxed);
    thread_local std::mt19937_64 generator = seeded_generator();
    const std::uint64_t now = fork_generation.load(std::memory_order_relaxed);
    if (generation != now) {
        generation = now;
        generator = seeded_generator();
    }
    return generator;
}

// How many candidates a scan judges between looks at pending interrupts: a few microseconds of
// incremental evaluation, or a few full evaluations, so that Ctrl-C surfaces promptly at any size
// while the look (a function call and a flag read) stays out of the figures.
constexpr std::size_t incremental_interrupt_chunk = 256;
constexpr std::uint64_t full_interrupt_mask = 7;
// Under a time limit a full scan reads the clock at each of those looks, where eight evaluations
// take far longer than a read, and an incremental one at the first look after every 16,384
// candidates judged: a few milliseconds of the slowest timed candidates, and few enough reads to
// stay out of the figures.
constexpr std::uint64_t incremental_clock_candidates = 16'384;

}  // namespace

Solver::Solver(std::optional<Duration> time_limit,
               std::optional<TimeScheduler> time_scheduler,
               DistanceMatrix distance_matrix,
               Evaluation evaluation)
    : time_limit_(time_limit)
    , penalizer_(std::move(distance_matrix), std::move(time_scheduler))
    , location_count_(penalizer_.distance_matrix().row_count()) {
    current_ = penalizer_.penalize(identity_route(location_count_), false);
    best_ = current_;
    // The evaluator's caches are made by the first scan: a search whose limit has passed before
    // its first descent (a limit of zero) never needs them.
    incremental_wanted_ = evaluation == Evaluation::incremental_where_safe;
}

void Solver::set_current(Solution solution) {
    if (incremental_) {
        incremental_->reset(std::move(solution));
    } else {
        current_ = std::move(solution);
    }
}

Duration Solver::elapsed() const {
    const auto span = std::chrono::steady_clock::now() - search_start_;
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(span).count();
    const std::int64_t per_second = Duration::nanos_per_second;
    return Duration{floor_div(nanos, per_second),
                    static_cast<std::int32_t>(floor_mod(nanos, per_second))};
}

bool Solver::limit_passed() const {
    return time_limit_ && elapsed() > *time_limit_;
}

void Solver::solve(const std::function<void()>& check_interrupt) {
    check_interrupt_ = &check_interrupt;
    // Dropped again however the search ends, an exception of check_interrupt's included.
    const struct Forget {
        const std::function<void()>*& slot;
        bool& timed;
        ~Forget() {
            slot = nullptr;
            timed = false;
        }
    } forget{check_interrupt_, scans_timed_};
    scans_timed_ = time_limit_.has_value();
    const auto time_check = [&] {
        look_for_interrupt();
        return limit_passed();
    };
    search_start_ = std::chrono::steady_clock::now();
    while (!time_check()) {
        ++iterations_;
        bool improved = true;
        while (improved && !time_check()) {
            improved = false;
            for (const SweepStep& step : sweep) {
                improved = run_move(step.move, step.gap) || improved;
            }
        }
        if (penalizer_.is_better(current(), best_)) {
            best_ = current();
        }
        if (!time_limit_) {
            break;
        }
        restart();
    }
    best_ = penalizer_.penalize(best_.route, true, check_interrupt_);
    time_taken_ = elapsed();
}

bool Solver::scan_out_of_time() {
    out_of_time_ = limit_passed();
    next_clock_read_ = candidates_ + incremental_clock_candidates;
    return out_of_time_;
}

bool Solver::run_move(LocalMove move, std::size_t gap) {
    if (out_of_time_) {
        return false;
    }
    if (incremental_wanted_) {
        incremental_wanted_ = false;
        incremental_ = IncrementalEvaluator::make(penalizer_, current_);
    }
    return incremental_ ? scan_incremental(move, gap) : scan_in_full(move, gap);
}

bool Solver::scan_incremental(LocalMove move, std::size_t gap) {
    bool improved = false;
    const std::size_t n = location_count_;
    for (std::size_t i = 0; i < n; ++i) {
        // The pairs in order, up to an interrupt chunk at a time; an accepted move changes
        // current, and the scan goes on at the next j with the new caches.
        for (std::size_t j = i + gap + 1; j < n;) {
            const std::size_t end = std::min(n, j + incremental_interrupt_chunk);
            const std::size_t found = incremental_->first_improving(move, i, j, end);
            candidates_ += (found < end ? found + 1 : end) - j;
            if (found < end) {
                incremental_->accept({move, i, found});
                improved = true;
                j = found + 1;
            } else {
                j = end;
            }
            look_for_interrupt();
            if (scans_timed_ && candidates_ >= next_clock_read_ && scan_out_of_time()) {
                return improved;
            }
        }
    }
    return improved;
}

bool Solver::scan_in_full(LocalMove move, std::size_t gap) {
    bool improved = false;
    const std::size_t n = location_count_;
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + gap + 1; j < n; ++j) {
            if (((candidates_ + 1) & full_interrupt_mask) == 0) {
                look_for_interrupt();
                if (scans_timed_ && scan_out_of_time()) {
                    return improved;
                }
            }
            ++candidates_;
            scratch_ = current_.route;  // reuses the buffer's capacity
            move(scratch_, i, j);
            Solution candidate = penalizer_.penalize(std::move(scratch_), false);
            if (penalizer_.is_better(candidate, current_)) {
                std::swap(current_, candidate);
                improved = true;
            }
            scratch_ = std::move(candidate.route);
        }
    }
    return improved;
}

void Solver::restart() {
    Route route = identity_route(location_count_);
    auto& generator = thread_generator();
    for (std::size_t k = location_count_; k-- > 1;) {
        std::uniform_int_distribution<std::size_t> position(0, k);
        std::swap(route[k], route[position(generator)]);
    }
    set_current(penalizer_.penalize(std::move(route), false));
}

}  // namespace ambling_heron
