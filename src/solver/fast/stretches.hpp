#pragma once

#include "penalties/time/operation_times.hpp"
#include "penalties/time/whole_seconds.hpp"
#include "route.hpp"
#include "solver/fast/band_counts.hpp"
#include "solver/fast/leg_sums.hpp"
#include "solver/fast/sorted_blocks.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ambling_heron {

// Of current's schedule, what settles a stretch of its positions past their windows at once,
// however many nights it spans (pass): the sums of current's travel (which CurrentSchedule reads
// as well); over current's positions before k (n + 1 entries each), the work there, the number
// of positive jobs, and over positions with a positive job the sums of their last window ends
// and of the forward and backward offsets; under hours, those offsets' quotients by the open
// length summed, their remainders sorted by blocks and counted in bands, and each position's
// origins split by the open length. O(n) memory; a refresh from position `from` costs
// O(n - from) and the sorts of the blocks from there.
class Stretches {
public:
    using State = WholeSecondState;

    // For n positions on the schedule's clock, and under hours of open length L for their
    // nights.
    void resize(std::size_t n, const OpenClock& clock);
    void resize_nights(std::int64_t open_length);

    // The travel sums for a new current route `r`, which changed only at positions from..to;
    // `leg(a, b)` gives the positive travel seconds a -> b.
    template <class Leg>
    LegSums<std::uint64_t>::Shift
    refresh_travel(const Route& r, std::size_t from, std::size_t to, Leg leg) {
        return travel_.refresh(r, from, to, leg);
    }
    // They fit 64 bits where stretches() (and where every leg fits 32 bits, as the travel's
    // TourLength has them); elsewhere they wrap, and only their differences are read.
    const LegSums<std::uint64_t>& travel() const { return travel_; }
    // The rest for the same route, from position `from`, with the travel sums' shift past the
    // last leg they recomputed. Only where the sums fit (CurrentSchedule::stretches).
    void refresh(const WholeSecondSchedule& schedule,
                 const Route& r,
                 std::size_t from,
                 const LegSums<std::uint64_t>::Shift& shift);

    // Of the nights a stretch spans, those that a count of current's positions gives (see
    // pass): positions first..end-1 whose remainder is at least the threshold. Each
    // adds a night's closed seconds to the stretch's lateness.
    struct NightCount {
        std::size_t first;
        std::size_t end;
        std::int64_t threshold;
        bool backward;
    };
    std::int64_t nights_counted(const NightCount& count) const {
        if (count.end <= count.first) {
            return 0;
        }
        const SortedBlocks& remainders =
            count.backward ? backward_remainders_ : forward_remainders_;
        return static_cast<std::int64_t>(
            remainders.count_at_least(count.first, count.end, count.threshold));
    }
    // Bounds on that count in O(1), which settle most floors without it.
    BandCounts::Bounds nights_bounded(const NightCount& count) const {
        if (count.end <= count.first) {
            return BandCounts::Bounds{0, 0};
        }
        const BandCounts& bands = count.backward ? backward_bands_ : forward_bands_;
        const SortedBlocks& remainders =
            count.backward ? backward_remainders_ : forward_remainders_;
        return bands.count_at_least(count.first, count.end, count.threshold, remainders.values());
    }
    // How many of current's positions first..end-1 have a positive job.
    std::int64_t positive_jobs(std::size_t first, std::size_t end) const {
        return jobs_before_[end] - jobs_before_[first];
    }
    // A state under hours as the open clock's count (see OpenClock::open_seconds) in place of
    // its instant: a travel, or a work past its windows, adds its length to the count, and only
    // what compares an instant turns the count into one (at_open_second). From the instant of a
    // state, every action that takes time ends at the instant of its count, so a floor that
    // passes its runs and travels on counts ends where one on instants does.
    struct OpenState {
        std::int64_t count = 0;
        std::int64_t lateness = 0;
    };
    // The works at current's positions first..last and the travels between them, visited
    // forwards or backwards from a state past every window of them, in a few operations (see
    // the definition). Only where the sums fit (CurrentSchedule::stretches). With `later`, the
    // lateness leaves out the nights of the count it sets there (none: an empty range).
    void pass(State& state,
              const OpenClock& clock,
              std::size_t first,
              std::size_t last,
              bool backward,
              NightCount* later = nullptr) const {
        if (first == last) {
            pass_one(state, clock, first, backward, later);
            return;
        }
        if (clock.hours) {
            pass_under_hours(state, first, last, backward, later);
            return;
        }
        // The open clock without hours counts plain seconds and passes no night: the same
        // arithmetic with its count the instant itself. Inline, as every floor asks it.
        if (later != nullptr) {
            *later = NightCount{first, first, 0, backward};
        }
        const Sums sums = stretch_sums(first, last, backward);
        state.lateness += sums.positive * state.end + sums.offsets -
                          (last_end_sums_[last + 1] - last_end_sums_[first]);
        if (sums.most > 0) {
            state.end += sums.most;
        }
    }

    // pass under hours, on the count.
    void pass(OpenState& state,
              const OpenClock& clock,
              std::size_t first,
              std::size_t last,
              bool backward,
              NightCount* later) const {
        if (first == last) {
            pass_one(state, clock, first, backward, later);
            return;
        }
        pass_on_counts(state, first, last, backward, later);
    }
    // One work, at current's position first, on either state: its end on the clock, nights and
    // all, is cheaper than the sums'.
    template <class S>
    void pass_one(S& state,
                  const OpenClock& clock,
                  std::size_t first,
                  bool backward,
                  NightCount* later) const {
        if (later != nullptr) {
            *later = NightCount{first, first, 0, backward};
        }
        const std::int64_t job = work_before_[first + 1] - work_before_[first];
        if (job > 0) {
            state.lateness += end_of_work(state, clock, job) -
                              (last_end_sums_[first + 1] - last_end_sums_[first]);
        }
    }
    // Where a work of `job` seconds past its windows ends, and the state moved there: on the
    // clock from the state's instant, or its count moved on and turned into an instant (the same
    // instant, see OpenState; the differential test of the open clock checks the two forms).
    static std::int64_t end_of_work(State& state, const OpenClock& clock, std::int64_t job) {
        state.end = clock.end_seconds(state.end, job);
        return state.end;
    }
    static std::int64_t end_of_work(OpenState& state, const OpenClock& clock, std::int64_t job) {
        state.count += job;
        return clock.at_open_second(state.count);
    }

private:
    // Of a stretch (see pass): its positive jobs, the origin of its offsets (F(first) -
    // job(first) forwards, K backwards), their sum over the positive jobs and the last one, the
    // whole stretch.
    struct Sums {
        std::int64_t positive;
        std::int64_t origin;
        std::int64_t offsets;
        std::int64_t most;
    };
    // A stretch's origin, forwards from its first position and backwards from its last; the
    // refresh splits each position's by the open length.
    std::int64_t forward_origin(std::size_t first) const {
        return work_before_[first] + travel_forward(first);
    }
    std::int64_t backward_origin(std::size_t last) const {
        return work_before_[last + 1] + travel_backward(last);
    }
    Sums stretch_sums(std::size_t first, std::size_t last, bool backward) const {
        const std::int64_t positive = jobs_before_[last + 1] - jobs_before_[first];
        if (backward) {
            const std::int64_t origin = backward_origin(last);
            return Sums{positive,
                        origin,
                        positive * origin - (backward_sums_[last + 1] - backward_sums_[first]),
                        origin - (work_before_[first] + travel_backward(first))};
        }
        const std::int64_t origin = forward_origin(first);
        return Sums{positive,
                    origin,
                    (forward_sums_[last + 1] - forward_sums_[first]) - positive * origin,
                    work_before_[last + 1] + travel_forward(last) - origin};
    }
    // The parts of refresh: the sums, and under hours the nights.
    void refresh_sums(const WholeSecondSchedule& schedule,
                      const Route& r,
                      std::size_t from,
                      const LegSums<std::uint64_t>::Shift& shift);
    void refresh_nights(const WholeSecondSchedule& schedule, const Route& r, std::size_t from);
    void pass_under_hours(
        State& state, std::size_t first, std::size_t last, bool backward, NightCount* later) const;
    void pass_on_counts(OpenState& state,
                        std::size_t first,
                        std::size_t last,
                        bool backward,
                        NightCount* later) const;

    std::size_t n_ = 0;
    // The schedule's clock, for the passes under hours, which are not inline: the inline part
    // takes it from the caller, whose reads of it it shares, and a parameter more would send the
    // others' through the stack (2% of a scan under hours).
    OpenClock clock_;
    LegSums<std::uint64_t> travel_;  // positive travel seconds
    // The sums as the figures of the closed forms read them.
    std::int64_t travel_forward(std::size_t k) const {
        return static_cast<std::int64_t>(travel_.forward[k]);
    }
    std::int64_t travel_backward(std::size_t k) const {
        return static_cast<std::int64_t>(travel_.backward[k]);
    }
    // Over current's positions before k (n + 1 entries each): the work there, the number of
    // positive jobs, and over positions with a positive job the sums of their last window ends
    // and of the forward and backward offsets (see pass).
    std::vector<std::int64_t> work_before_;
    std::vector<std::int64_t> jobs_before_;
    std::vector<std::int64_t> last_end_sums_;
    std::vector<std::int64_t> forward_sums_;
    std::vector<std::int64_t> backward_sums_;
    // Under hours of open length L, the nights of a stretch (see pass) from the forward
    // offsets F(x) and the negated backward ones -G(x) at positions with a positive job: their
    // quotients by L summed over the positions before k (n + 1 entries each), and their
    // remainders, -1 at the other positions.
    std::vector<std::int64_t> forward_quotients_;
    std::vector<std::int64_t> backward_quotients_;
    // The origins of a stretch's offsets at each position (see stretch_sums: forwards where it
    // starts, backwards where it ends) by L, so that a stretch finds its count's nights without
    // dividing.
    struct Split {
        std::int64_t quotient;
        std::int64_t remainder;  // in [0, L)
    };
    std::vector<Split> forward_origins_;
    std::vector<Split> backward_origins_;
    SortedBlocks forward_remainders_;
    SortedBlocks backward_remainders_;
    BandCounts forward_bands_;  // over the remainders above
    BandCounts backward_bands_;
};

}  // namespace ambling_heron
