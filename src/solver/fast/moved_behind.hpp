#pragma once

#include "local_moves/local_moves.hpp"
#include "solver/fast/current_schedule.hpp"
#include "solver/fast/window_order.hpp"

#include <cstddef>
#include <cstdint>

namespace ambling_heron {

// Where a timed scan over j at a fixed i > 0 reaches candidates that are all later than current
// by the works a move puts behind a location of a later position. Without hours, a work that
// follows another starts no earlier than that one's earliest end (WindowOrder), and no earlier
// than current's work at i - 1 ends: the works before i are current's. From the later of the
// two, current's positions i..m passed without waits (Stretches::pass, in O(1)) add at least
// their lateness without waits wherever a candidate does them in that order later, since waits
// only delay and a later start only adds lateness. So once, for some m, current's lateness
// before i plus that floor passes current's lateness, every candidate from m + 1 on is later:
//   reverse       r[j] first, then r[m..i] backwards, for every j >= m + 1: the floor of the
//                 backward run m..i from the least earliest end over positions m + 1 on;
//   swap          r[j] first, then r[i + 1..j - 1] and r[i], for every j >= m + 1 with
//                 m >= i + 1: the forward run i + 1..m from there, then the work r[i] from
//                 where that run ends at the earliest;
//   rotate_right  r[j - k + 1..j] first, then r[i..j - k], for every j >= m + k: the forward
//                 run i..m from the least earliest end over positions m + k on.
// Rotations to the left step their runs' states in RotationPrefix, whose scan stops once the
// moved run alone is later than current. Each m asked costs O(1): the longest run first, which
// most often settles a scan where nothing is that late; where it is late, m at doubling steps
// from i, O(log n) in all. Any such m rules its tail out, the first one the most.
// Only where the schedule passes stretches and has no hours (as WindowOrder needs).
// `lateness` is current's; the answer is a j0 in [from, to] such that every candidate of `move`
// at (i, j) for j0 <= j < to is later than it, `to` when none is known.
std::size_t first_late_behind(const CurrentSchedule& cache,
                              const WindowOrder& order,
                              LocalMove move,
                              std::size_t i,
                              std::size_t from,
                              std::size_t to,
                              std::int64_t lateness);

}  // namespace ambling_heron
