#include "local_moves/local_moves.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

namespace ambling_heron {
namespace {

// p q r s t u v as 0..6.
std::string apply(LocalMove move, std::size_t i, std::size_t j) {
    std::vector<std::size_t> route{0, 1, 2, 3, 4, 5, 6};
    move(route, i, j);
    std::string letters;
    for (std::size_t location : route) {
        letters += "pqrstuv"[location];
    }
    return letters;
}

using Move = std::tuple<LocalMove, const char*>;

class MoveTable : public ::testing::TestWithParam<Move> {};

// On p q r s t u v with i = 1, j = 4, the segment is q r s t.
TEST_P(MoveTable, RearrangesOnlyTheSegment) {
    const auto& [move, expected] = GetParam();
    EXPECT_EQ(apply(move, 1, 4), expected);
}

INSTANTIATE_TEST_SUITE_P(LocalMoves,
                         MoveTable,
                         ::testing::Values(Move{reverse_segment, "ptsrquv"},
                                           Move{swap_positions, "ptrsquv"},
                                           Move{rotate_left_1, "prstquv"},
                                           Move{rotate_right_1, "ptqrsuv"},
                                           Move{rotate_left_2, "pstqruv"},
                                           Move{rotate_right_2, "pstqruv"},
                                           Move{rotate_left_3, "ptqrsuv"},
                                           Move{rotate_right_3, "prstquv"}));

TEST(LocalMoves, WholeRouteSegments) {
    EXPECT_EQ(apply(rotate_left_3, 0, 6), "stuvpqr");
    EXPECT_EQ(apply(rotate_right_3, 0, 6), "tuvpqrs");
    EXPECT_EQ(apply(reverse_segment, 5, 6), "pqrstvu");
}

TEST(LocalMoves, OutOfBoundsCallsFail) {
    std::vector<std::size_t> route{0, 1, 2};
    EXPECT_THROW_MSG(reverse_segment(route, 1, 1), "assertion failed: i < j");
    EXPECT_THROW_MSG(swap_positions(route, 0, 3), "assertion failed: j < route.size()");
    EXPECT_THROW_MSG(rotate_left_3(route, 1, 2), "assertion failed: length >= k");
    EXPECT_THROW_MSG(rotate_right_2(route, 0, 0), "assertion failed: i < j");
    EXPECT_EQ(route, (std::vector<std::size_t>{0, 1, 2}));
}

// Route 0, 10, ..., 80 and every move at every (i, j) it applies to, with the moved route.
template <class Check>
void for_each_moved(Check check) {
    std::vector<std::size_t> route(9);
    for (std::size_t k = 0; k < route.size(); ++k) {
        route[k] = 10 * k;
    }
    for (const LocalMove move : local_moves) {
        for (std::size_t i = 0; i < route.size(); ++i) {
            for (std::size_t j = i + 1; j < route.size(); ++j) {
                if (j - i + 1 < move.amount) {
                    continue;
                }
                std::vector<std::size_t> moved = route;
                move(moved, i, j);
                check(route, move, i, j, moved);
            }
        }
    }
}

// What the fast evaluator reads instead of building the candidate: the position of the route
// before the move that each position after it holds, for every move and segment.
TEST(LocalMoves, SourceNamesWhereEachPositionComesFrom) {
    for_each_moved(
        [](const auto& route, LocalMove move, std::size_t i, std::size_t j, const auto& moved) {
            for (std::size_t p = 0; p < route.size(); ++p) {
                EXPECT_EQ(moved[p], move.location(route, i, j, p))
                    << static_cast<int>(move.kind) << "/" << move.amount << " at " << i << "," << j
                    << " position " << p;
            }
        });
}

// Where a candidate's first location comes from, as a timed floor reads it: source at i, for
// every move that leaves more than one run.
TEST(LocalMoves, FirstSourceIsTheSourceOfPositionI) {
    for_each_moved([](const auto&, LocalMove move, std::size_t i, std::size_t j, const auto&) {
        if (move.runs(i, j).count > 1) {
            EXPECT_EQ(move.first_source(i, j), move.source(i, j, i))
                << static_cast<int>(move.kind) << "/" << move.amount << " at " << i << "," << j;
        }
    });
}

// The distance scans' floors: every move of the sweep with floors reads a set of its own, unless
// its kind shares one set across amounts; the sets are numbered from 0 without gaps.
TEST(LocalMoves, EachMoveWithFloorsHasItsSet) {
    std::vector<int> readers(distance_floor_sets);
    for (const LocalMove move : local_moves) {
        if (facts(move.kind).distance_floors) {
            ASSERT_LT(floor_set(move), distance_floor_sets);
            ++readers[floor_set(move)];
        }
    }
    // The reversal; the three rotations to the left together; each rotation to the right.
    EXPECT_EQ(readers, (std::vector<int>{1, 3, 1, 1, 1}));
}

// What the fast evaluator's stretches and bounds read: the runs, walked in order and direction,
// name the positions of the route before the move that positions i..j hold after it.
TEST(LocalMoves, RunsAreTheMovedSegment) {
    for_each_moved(
        [](const auto& route, LocalMove move, std::size_t i, std::size_t j, const auto& moved) {
            std::vector<std::size_t> visited(moved.begin(),
                                             moved.begin() + static_cast<std::ptrdiff_t>(i));
            for (const SegmentRun& run : move.runs(i, j)) {
                ASSERT_LE(run.first, run.last);
                for (std::size_t k = 0; k < run.size(); ++k) {
                    visited.push_back(route[run.backward ? run.last - k : run.first + k]);
                }
            }
            visited.insert(
                visited.end(), moved.begin() + static_cast<std::ptrdiff_t>(j) + 1, moved.end());
            EXPECT_EQ(visited, moved)
                << static_cast<int>(move.kind) << "/" << move.amount << " at " << i << "," << j;
        });
}

// The sweep's order and gaps: reversal, swap, then rotations by one, two and three, left first.
TEST(LocalMoves, SweepOrderAndGaps) {
    const SweepStep expected[] = {{reverse_segment, 0},
                                  {swap_positions, 2},
                                  {rotate_left_1, 1},
                                  {rotate_right_1, 1},
                                  {rotate_left_2, 2},
                                  {rotate_right_2, 3},
                                  {rotate_left_3, 4},
                                  {rotate_right_3, 5}};
    ASSERT_EQ(sweep.size(), std::size(expected));
    for (std::size_t k = 0; k < sweep.size(); ++k) {
        EXPECT_EQ(sweep[k].move, expected[k].move) << k;
        EXPECT_EQ(sweep[k].gap, expected[k].gap) << k;
    }
}

}  // namespace
}  // namespace ambling_heron
