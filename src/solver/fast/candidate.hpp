#pragma once

#include "local_moves/local_moves.hpp"
#include "route.hpp"

#include <cstddef>

namespace ambling_heron {

// One candidate of a scan: `move` applied to current at (i, j). Handed on by reference: a copy of
// its 32 bytes goes through the stack at every call, written in parts and read back whole, which
// costs several percent of a timed candidate's time.
struct Candidate {
    LocalMove move;
    std::size_t i;
    std::size_t j;

    // The location the candidate visits at `position`, read from current's route.
    std::size_t location(const Route& route, std::size_t position) const {
        return move.location(route, i, j, position);
    }
    SegmentRuns runs() const { return move.runs(i, j); }

    friend constexpr bool operator==(const Candidate&, const Candidate&) = default;
};

}  // namespace ambling_heron
