#include "solver/late_scan.hpp"

namespace ambling_heron {

// The scans on counts, apart from the ones on instants (see late_scan.hpp).
template std::size_t IncrementalEvaluator::first_improving_late<true>(LocalMove,
                                                                      std::size_t,
                                                                      std::size_t,
                                                                      std::size_t);

}  // namespace ambling_heron
