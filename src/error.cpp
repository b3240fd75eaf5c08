/*
 * Both functions end in one throw of Error, carrying the finished message.
 */
#include "error.hpp"

#include <string>

namespace ambling_heron {

void fail(const std::string& message) {
    throw Error(message);
}

void fail_index(std::size_t len, std::size_t index) {
    // Relies on fail never returning to keep its own [[noreturn]] promise.
    fail("index out of bounds: the len is " + std::to_string(len) + " but the index is " +
         std::to_string(index));
}

}  // namespace ambling_heron
