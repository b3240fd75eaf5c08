#include "penalties/distance/distance_matrix.hpp"

// The lookup is inline: it runs for every leg of every candidate.
