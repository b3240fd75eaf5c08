#pragma once

#include <cstddef>
#include <vector>

namespace ambling_heron {

// A closed tour: the locations in the order they are visited, the last one followed by the first.
// Every layer reads routes: the moves, the schedule simulation, the evaluators and the output.
using Route = std::vector<std::size_t>;

}  // namespace ambling_heron
