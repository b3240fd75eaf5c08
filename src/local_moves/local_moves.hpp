#pragma once

#include <cstddef>
#include <vector>

namespace ambling_heron {

// Each move rearranges route[i..j] (i < j) in place; everything outside the segment stays put.
// Calling one outside its bounds (j past the route, or a segment shorter than a rotation) fails.
using LocalMove = void (*)(std::vector<std::size_t>& route, std::size_t i, std::size_t j);

void reverse_segment(std::vector<std::size_t>& route, std::size_t i, std::size_t j);
// Exchanges the ends; the elements between them stay.
void swap_positions(std::vector<std::size_t>& route, std::size_t i, std::size_t j);
// Left by k: the first k elements of the segment go, in order, to its end.
void rotate_left_1(std::vector<std::size_t>& route, std::size_t i, std::size_t j);
void rotate_left_2(std::vector<std::size_t>& route, std::size_t i, std::size_t j);
void rotate_left_3(std::vector<std::size_t>& route, std::size_t i, std::size_t j);
// Right by k: the last k elements of the segment go, in order, to its front.
void rotate_right_1(std::vector<std::size_t>& route, std::size_t i, std::size_t j);
void rotate_right_2(std::vector<std::size_t>& route, std::size_t i, std::size_t j);
void rotate_right_3(std::vector<std::size_t>& route, std::size_t i, std::size_t j);

}  // namespace ambling_heron
