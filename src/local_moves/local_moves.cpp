/*
 * Applies a move to the route in place, with both ends inclusive; the index checks come before any
 * iterator is formed from them.
 */
#include "local_moves/local_moves.hpp"

#include "error.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

namespace ambling_heron {

void LocalMove::operator()(Route& route, std::size_t i, std::size_t j) const {
    AH_CHECK(i < j);
    AH_CHECK(j < route.size());
    const auto first = route.begin() + static_cast<std::ptrdiff_t>(i);
    const auto last = route.begin() + static_cast<std::ptrdiff_t>(j) + 1;
    const std::size_t length = j - i + 1;
    const std::size_t k = amount;
    switch (kind) {
    case Kind::reverse:
        std::reverse(first, last);
        return;
    case Kind::swap:
        std::swap(route[i], route[j]);
        return;
    case Kind::rotate_left:
        AH_CHECK(length >= k);
        std::rotate(first, first + static_cast<std::ptrdiff_t>(k), last);
        return;
    case Kind::rotate_right:
        AH_CHECK(length >= k);
        // Starts at position j - k + 1: with i = 2, j = 6 and k = 2, positions 5 and 6 come first,
        // then 2 to 4.
        std::rotate(first, last - static_cast<std::ptrdiff_t>(k), last);
        return;
    }
}

}  // namespace ambling_heron
