#pragma once

#include "local_moves/local_moves.hpp"
#include "penalties/distance/distance_matrix.hpp"
#include "route.hpp"
#include "solver/fast/candidate.hpp"
#include "solver/fast/dense_legs.hpp"
#include "solver/fast/floor_mask.hpp"
#include "solver/fast/least_legs.hpp"
#include "solver/fast/leg_sums.hpp"
#include "solver/fast/own_copy.hpp"
#include "solver/fast/swap_partners.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace ambling_heron {

// What the length of current's tour and of its candidates needs: the sums of current's legs and,
// on distances alone, the search's own dense copies of the matrix, current's legs that skip
// positions, and lower bounds by blocks that let a scan pass over candidates.
class TourLength {
public:
    // None when the matrix has no rows or a row shorter than that. `copies`: make the dense
    // copies where every entry fits them (on distances alone).
    static std::optional<TourLength> make(const DistanceMatrix& matrix, bool copies);
    // Over non-negative legs that the caller keeps (SummedLegs), which every call below that
    // takes them must be given again: the bounds, without copies, skipping legs or sums of its own.
    static std::optional<TourLength> make_over(const DenseCopy<std::int32_t>& legs);

    // Whether no tour of the matrix can pass 2^64 - 1: then the sums give every length exactly.
    bool exact() const { return exact_; }
    // Whether the dense copies exist; then first_shorter scans on them.
    bool dense() const { return dense_; }

    // For a new current route `r`, changed only at positions from..to. Aligned as first_shorter.
    [[gnu::aligned(64)]] void
    refresh(const DistanceMatrix& matrix, const Route& r, std::size_t from, std::size_t to);
    // Over the caller's legs, for a new current route that changed only from position `from`
    // on: the floors from there are made again when a scan reads them.
    void floors_stale_from(std::size_t from);

    // The length of the candidate's tour (exact when exact()).
    std::uint64_t candidate_distance(const DistanceMatrix& matrix,
                                     const Route& r,
                                     const Candidate& candidate) const;

    // A second test of the candidates at (i, j) that a scan finds short enough, as a function
    // and its context: the scan then stops at the first candidate that both take.
    struct Judge {
        bool (*takes)(const void* context, std::size_t j);
        const void* context;
    };

    // With the dense copies: the first j in [from, to) at which `move` at (i, j) gives a tour
    // shorter than `distance` (current's, or more) and, with a judge, that it takes, in order,
    // or `to` when none does. Makes the bounds it reads, which is why it is not const. Both
    // start on a cache line, so that code elsewhere in the link keeps their loops' alignment
    // (a shift of 272 bytes made distance descents of 50 to 2,000 locations 2 to 6 % slower).
    [[gnu::aligned(64)]] std::size_t first_shorter(const Route& r,
                                                   std::uint64_t distance,
                                                   LocalMove move,
                                                   std::size_t i,
                                                   std::size_t from,
                                                   std::size_t to);
    [[gnu::aligned(64)]] std::size_t first_shorter(const Route& r,
                                                   std::uint64_t distance,
                                                   LocalMove move,
                                                   std::size_t i,
                                                   std::size_t from,
                                                   std::size_t to,
                                                   const Judge& judge,
                                                   const SummedLegs& legs);

private:
    // Which dense copies the bounds of scans read: none (then no bounds), the length's own, or
    // the caller's (a DenseCopy given at every call).
    enum class Copies { none, own, callers };
    // With own copies, `own` is taken over.
    static std::optional<TourLength>
    build(std::size_t n, std::uint64_t largest, Copies copies, OwnCopy* own);
    template <class Visit>
    auto with_dense_legs(Visit visit) const;
    // On its own copy: current's legs that skip positions, the sums, and the floors stale.
    template <class Legs>
    void refresh_legs(const Legs& legs, const Route& r, std::size_t from, std::size_t to);

    // Lower bounds for scans on the dense copies. A move's change of the tour's length at (i, j)
    // is a part that depends on i alone, plus legs between i's locations and j's, plus a part
    // that depends on j alone (current's legs around j, and a reversal's change of the inside).
    // Each leg between the two sides is at least the least leg out of or into its j-side
    // location, so the change is at least the i part plus floor(j), a sum over j's side only.
    // A candidate whose bound is not negative cannot improve, and a block of positions whose
    // least floor gives such a bound holds none. Floors are made lazily, one kind of move at a
    // time, from where an accepted move left them stale.
    //
    // Swaps have none: four of their legs join the two sides, so on a good tour their bound is
    // almost never positive, and checking it only costs time. Their scans judge the pairs of
    // SwapPartners where those are made, else every pair (on SwapTotals, with i's legs read once).
    static constexpr std::size_t floor_block = 32;
    static constexpr std::size_t floor_kinds = distance_floor_sets;  // see floor_set
    static constexpr std::int64_t no_floor = INT64_MAX / 4;  // positions a bound never covers
    // The least j - i at which a floor covers the pair: from there the move's legs are its
    // generic ones (a rotation of the whole segment differs).
    static std::size_t least_span(LocalMove move) {
        return facts(move.kind).rotation ? move.amount : 1;
    }
    // The sums of current's legs: the caller's over its legs, else its own.
    const LegSums<std::uint64_t>& sums(const SummedLegs& legs) const { return *legs.sums; }
    template <class Legs>
    const LegSums<std::uint64_t>& sums(const Legs&) const {
        return legs_;
    }
    // Current's legs from position a to b (a <= b), as a signed figure for the bounds.
    template <class Legs>
    std::int64_t forward_legs(const Legs& legs, std::size_t a, std::size_t b) const {
        return static_cast<std::int64_t>(sums(legs).between(a, b));
    }
    // Inline where it is read: a scan asks it of every candidate past its floor.
    template <class Legs, class Joins>
    [[gnu::always_inline]] std::int64_t floor_at(
        const Legs& legs, const Route& r, LocalMove move, std::size_t j, const Joins& joins) const;
    // Makes the floors of `kind` up to the end of `block` where they are stale, and gives the
    // block's least. Inline where they are made: a scan asks it of every block.
    template <LocalMove::Kind K, class Legs>
    [[gnu::always_inline]] std::int64_t block_floor(
        const Legs& legs, const Route& r, std::size_t amount, std::size_t kind, std::size_t block) {
        if (block < floors_made_[kind]) {
            return block_floors_[kind][block];
        }
        return make_floors<K>(legs, r, amount, kind, block);
    }
    template <LocalMove::Kind K, class Legs>
    [[gnu::always_inline]] std::int64_t make_floors(
        const Legs& legs, const Route& r, std::size_t amount, std::size_t kind, std::size_t block);
    template <class Legs>
    std::int64_t own_change(const Legs& legs, const Route& r, LocalMove move, std::size_t i) const;
    // scan for one kind of move.
    template <LocalMove::Kind K, class Legs, class Second>
    std::size_t scan_kind(const ScanOf<Legs, Second>& of,
                          std::size_t amount,
                          std::size_t i,
                          std::size_t from,
                          std::size_t to);
    template <class Legs, class Second>
    std::size_t scan(const Legs& legs,
                     const Route& r,
                     std::uint64_t distance,
                     LocalMove move,
                     std::size_t i,
                     std::size_t from,
                     std::size_t to,
                     const Second& judge);

    std::size_t n_ = 0;
    bool exact_ = false;
    bool dense_ = false;           // one of the dense copies below exists
    LegSums<std::uint64_t> legs_;  // none over the caller's legs
    DenseDistances copies_;        // on distances alone, the search's own dense copy
    // With its own dense copy, current's legs that skip k = 1..largest_rotation positions (over
    // the caller's, the caller keeps them):
    // skips_[k - 1][p] is the leg r[p] -> r[p + k + 1], which a rotation right by k at (i, j)
    // adds for p = j - k.
    std::array<std::vector<std::uint64_t>, largest_rotation> skips_;
    // With the dense copy: the least legs, and each kind's floors at every position and least
    // floors of every block, valid for the first floors_made_[kind] blocks.
    LeastLegs least_;
    std::array<std::vector<std::int64_t>, floor_kinds> floors_;
    std::array<std::vector<std::int64_t>, floor_kinds> block_floors_;
    std::array<std::size_t, floor_kinds> floors_made_{};
    // With the dense copy, the pairs at which a swap may improve.
    SwapPartners swaps_;
};

}  // namespace ambling_heron
