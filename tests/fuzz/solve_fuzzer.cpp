// libFuzzer target for the time model and the solve pipeline below the binding. Arbitrary bytes
// become raw integer inputs (extremes included); every call must either fail with Error or give
// a result that satisfies the schedule invariants, and incremental and full evaluation must
// agree.
#include "solve.hpp"
#include "solver/solver.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace {

using namespace ambling_heron;

// Turns the fuzzer's buffer into a stream of numbers. It keeps only a pointer, so the buffer must
// outlive it, and each read advances the offset, so the order of reads decides what a given input
// means.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size)
        : data_(data)
        , size_(size) {}

    // Past the end it returns 0 instead of failing, so an input of any length, even an empty one,
    // decodes to a full set of solver inputs.
    std::uint8_t byte() {
        if (offset_ >= size_) {
            return 0;
        }
        return data_[offset_++];
    }

    // The first byte read ends up most significant: 00 00 00 00 00 00 01 02 gives 258.
    std::uint64_t word() {
        std::uint64_t value = 0;
        for (int k = 0; k < 8; ++k) {
            value = value << 8 | byte();
        }
        return value;
    }

    // Mostly small values, sometimes the edges of every range the pipeline checks.
    std::uint64_t value(std::uint64_t small_limit) {
        static constexpr std::uint64_t edges[] = {
            0,
            1,
            86'399,
            86'400,
            9'223'372'036'854'775,
            9'223'372'036'854'776,
            std::uint64_t{1} << 63,
            UINT64_MAX,
            static_cast<std::uint64_t>(Instant::max_seconds),
            static_cast<std::uint64_t>(Instant::min_seconds),
            std::uint64_t{1} << 62,
        };
        // Kinds 0 to 15 pick an edge, with 11 to 15 wrapping round to the first five (13 gives
        // 86'399), 16 to 31 take a raw word, and the rest stay below small_limit.
        const std::uint8_t kind = byte();
        if (kind < 16) {
            return edges[kind % std::size(edges)];
        }
        if (kind < 32) {
            return word();
        }
        // A limit of 0 returns before the modulo, which would divide by zero, and consumes no
        // word.
        return small_limit == 0 ? 0 : word() % small_limit;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t offset_ = 0;
};

constexpr std::int64_t day_2024 = 1'704'067'200;

SolveInputs read_inputs(Bytes& in, bool& hours) {
    SolveInputs inputs;
    const std::size_t n = in.byte() % 9;
    // The short-circuit keeps n - 1 from wrapping when n is 0. About one input in four gets a
    // width one below n; otherwise width equals n and the rows below are all full.
    const std::size_t width = n > 0 && in.byte() % 4 == 0 ? n - 1 : n;  // for short rows
    std::vector<std::vector<std::uint64_t>> distances(n);
    for (auto& row : distances) {
        const std::size_t length = in.byte() % 8 == 0 ? width : n;
        for (std::size_t k = 0; k < length; ++k) {
            row.push_back(in.value(1000));
        }
    }
    inputs.distance_matrix = distances;
    const std::uint8_t flags = in.byte();
    // Set before the duration lambda is used, because it decides whether long durations are
    // reduced.
    hours = (flags & 8) != 0;
    // With closed nights a duration near the range takes ~10^8 loop turns before it overflows.
    const std::uint64_t long_limit = hours ? 100'000 : 0;
    // With operation times on, 250'000 becomes 50'000, while values from 2^63 up pass unchanged so
    // that the range checks still see them.
    const auto duration = [&] {
        const std::uint64_t v = in.value(20'000);
        return long_limit != 0 && v > long_limit && v < (std::uint64_t{1} << 63) ? v % long_limit
                                                                                 : v;
    };
    if (flags & 1) {
        // The number of rows can fall short as well as the length of a row, so both kinds of shape
        // mismatch occur.
        std::vector<std::vector<std::uint64_t>> matrix(in.byte() % 8 == 0 ? width : n);
        for (auto& row : matrix) {
            const std::size_t length = in.byte() % 8 == 0 ? width : n;
            for (std::size_t k = 0; k < length; ++k) {
                row.push_back(duration());
            }
        }
        inputs.time.duration_matrix = matrix;
    }
    if (flags & 2) {
        std::vector<std::uint64_t> jobs;
        const std::size_t length = in.byte() % 8 == 0 ? width : n;
        for (std::size_t k = 0; k < length; ++k) {
            jobs.push_back(duration());
        }
        inputs.time.job_durations = std::move(jobs);
    }
    if (flags & 4) {
        RawWindows windows(n);
        for (auto& list : windows) {
            const std::size_t count = in.byte() % 4;
            for (std::size_t k = 0; k < count; ++k) {
                const std::uint8_t kind = in.byte();
                if (kind < 32) {
                    // With a limit of 0, each bound is an edge, a raw word or 0, so reversed and
                    // out-of-range windows turn up.
                    list.emplace_back(in.value(0), in.value(0));
                } else {
                    // The sums are unsigned and wrap when value() returns an edge: a length of
                    // UINT64_MAX puts the end one second before the start.
                    const std::uint64_t start = day_2024 + in.value(3 * 86'400);
                    list.emplace_back(start, start + in.value(8 * 3600));
                }
            }
        }
        inputs.time.time_windows = std::move(windows);
    }
    if (hours) {
        inputs.time.operation_times = std::pair{in.value(86'400), in.value(2 * 86'400)};
    }
    // The limit is either absent or already past, so the speed of the machine cannot make the two
    // searches stop at different points.
    if (flags & 16) {
        inputs.time_limit = UINT64_MAX;  // -1 s: passed before the first descent
    }
    return inputs;
}

// Aborts rather than throwing, so the handlers for Error cannot swallow a broken invariant and
// libFuzzer records the input as a crash.
[[noreturn]] void fault(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

// Checks the totals first, then walks the schedule from start_time, carrying the end of each event
// forward as the required start of the next.
void check_report(const TimeReport& report) {
    const Duration zero{};
    if (report.lateness < zero || report.working_time < zero || report.waiting_time < zero ||
        report.traveling_time < zero) {
        fault("negative figure");
    }
    if (report.duration != report.working_time + report.waiting_time + report.traveling_time) {
        fault("duration is not the sum of its parts");
    }
    Instant at = report.start_time;
    bool after_wait = false;
    for (const ScheduleEvent& event : report.schedule) {
        const TimeWindow window = std::visit([](const auto& e) { return e.window; }, event);
        const bool is_wait = std::holds_alternative<WaitEvent>(event);
        // A gap or an overlap fails here, and so do two waits in a row, which should have been one
        // event.
        if (window.start != at || (is_wait && after_wait)) {
            fault("events do not chain");
        }
        after_wait = is_wait;
        at = window.end;
    }
    // An empty schedule leaves nothing to compare, so end_time is checked only when there are
    // events.
    if (!report.schedule.empty() && at != report.end_time) {
        fault("events do not end at end_time");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes in(data, size);
    bool hours = false;
    SolveInputs inputs = read_inputs(in, hours);
    // Taken before inputs is moved into solve(), because the second run needs the same values.
    const SolveInputs copy = inputs;

    std::string failure;
    std::optional<PyOutput> output;
    // Only Error counts as a legitimate refusal; any other exception escapes and ends the run as a
    // crash.
    try {
        output = solve(std::move(inputs));
    } catch (const Error& error) {
        failure = error.what();
    }
    if (output && output->time_report) {
        check_report(*output->time_report);
    }

    // The same search with full evaluation only must end the same way.
    std::string full_failure;
    std::optional<Solution> full_best;
    try {
        // build_time_scheduler is handed an rvalue and copy is const, so it gets its own copy of
        // the time inputs.
        RawTimeInputs time = copy.time;
        // When several inputs are bad, the first step to throw decides the message, so the order
        // of these steps matters to the comparison below.
        auto scheduler = build_time_scheduler(std::move(time));
        std::optional<Duration> limit;
        if (copy.time_limit) {
            limit = Duration::from_seconds(*copy.time_limit);
        }
        Solver solver(limit,
                      std::move(scheduler),
                      DistanceMatrix{copy.distance_matrix},
                      Solver::Evaluation::full);
        solver.solve();
        // An overflowed distance is reported as a failure, so its text takes part in the
        // comparison of messages too.
        if (solver.best().distance_overflow) {
            fail("the route's distance overflowed: its legs sum past 2^64 - 1");
        }
        full_best = solver.best();
    } catch (const Error& error) {
        full_failure = error.what();
    }
    // The texts must match exactly; it is not enough that both runs fail.
    if (full_failure != failure) {
        fault("incremental and full evaluation fail differently");
    }
    // This has to follow the check on the messages: a run that produced output is then matched by
    // a full evaluation that set full_best, which makes the dereference valid.
    if (output && (output->route != full_best->route || output->distance != full_best->distance)) {
        fault("incremental and full evaluation find different routes");
    }
    return 0;
}
