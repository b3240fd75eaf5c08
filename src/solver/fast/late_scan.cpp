#include "solver/fast/late_scan.hpp"

#include "solver/fast/incremental.hpp"

namespace ambling_heron {

// The scans on counts, apart from the ones on instants (see LateScan).
std::size_t IncrementalEvaluator::first_improving_on_counts(LocalMove move,
                                                            std::size_t i,
                                                            std::size_t from,
                                                            std::size_t to) {
    return late_scan().first<true>(rotation_prefix_, move, i, from, to);
}

}  // namespace ambling_heron
