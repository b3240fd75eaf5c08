#include "solver/late_scan.hpp"

namespace ambling_heron {

// The scans on counts, apart from the ones on instants (see late_scan.hpp).
std::size_t IncrementalEvaluator::first_improving_on_counts(LocalMove move,
                                                            std::size_t i,
                                                            std::size_t from,
                                                            std::size_t to) {
    return first_improving_late<true>(move, i, from, to);
}

}  // namespace ambling_heron
