#include "output/solution.hpp"

// Solution is a plain record; nothing to define out of line.
