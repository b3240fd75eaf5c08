#include "local_moves/local_moves.hpp"

#include "error.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

namespace ambling_heron {
namespace {

void check_segment(const std::vector<std::size_t>& route, std::size_t i, std::size_t j) {
    AH_CHECK(i < j);
    AH_CHECK(j < route.size());
}

template <std::size_t k>
void rotate_left(std::vector<std::size_t>& route, std::size_t i, std::size_t j) {
    check_segment(route, i, j);
    const std::size_t length = j - i + 1;
    AH_CHECK(length >= k);
    const auto first = route.begin() + static_cast<std::ptrdiff_t>(i);
    std::rotate(first, first + k, first + static_cast<std::ptrdiff_t>(length));
}

template <std::size_t k>
void rotate_right(std::vector<std::size_t>& route, std::size_t i, std::size_t j) {
    check_segment(route, i, j);
    const std::size_t length = j - i + 1;
    AH_CHECK(length >= k);
    const auto first = route.begin() + static_cast<std::ptrdiff_t>(i);
    const auto last = first + static_cast<std::ptrdiff_t>(length);
    std::rotate(first, last - k, last);
}

}  // namespace

void reverse_segment(std::vector<std::size_t>& route, std::size_t i, std::size_t j) {
    check_segment(route, i, j);
    std::reverse(route.begin() + static_cast<std::ptrdiff_t>(i),
                 route.begin() + static_cast<std::ptrdiff_t>(j) + 1);
}

void swap_positions(std::vector<std::size_t>& route, std::size_t i, std::size_t j) {
    check_segment(route, i, j);
    std::swap(route[i], route[j]);
}

void rotate_left_1(std::vector<std::size_t>& route, std::size_t i, std::size_t j) {
    rotate_left<1>(route, i, j);
}

void rotate_left_2(std::vector<std::size_t>& route, std::size_t i, std::size_t j) {
    rotate_left<2>(route, i, j);
}

void rotate_left_3(std::vector<std::size_t>& route, std::size_t i, std::size_t j) {
    rotate_left<3>(route, i, j);
}

void rotate_right_1(std::vector<std::size_t>& route, std::size_t i, std::size_t j) {
    rotate_right<1>(route, i, j);
}

void rotate_right_2(std::vector<std::size_t>& route, std::size_t i, std::size_t j) {
    rotate_right<2>(route, i, j);
}

void rotate_right_3(std::vector<std::size_t>& route, std::size_t i, std::size_t j) {
    rotate_right<3>(route, i, j);
}

}  // namespace ambling_heron
