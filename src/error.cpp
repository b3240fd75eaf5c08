/*
 * Throws the core's Error from a message, with the index case building its text before the same
 * throw.
 */
#include "error.hpp"

#include <utility>

namespace ambling_heron {

void fail(std::string message) {
    throw Error(std::move(message));
}

void fail_index(std::size_t len, std::size_t index) {
    fail("index out of bounds: the len is " + std::to_string(len) + " but the index is " +
         std::to_string(index));
}

}  // namespace ambling_heron
