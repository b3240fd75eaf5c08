#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace ambling_heron {

// The one failure type of the core: its message is the text Python finally sees.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

[[noreturn]] void fail(const std::string& message);

// "index out of bounds: the len is {len} but the index is {index}"
[[noreturn]] void fail_index(std::size_t len, std::size_t index);

// Bounds-checked read.
template <class T>
const T& at(const std::vector<T>& values, std::size_t index) {
    if (index >= values.size()) {
        fail_index(values.size(), index);
    }
    return values[index];
}

}  // namespace ambling_heron

// The stringified condition is the message, so write it exactly as it must read.
#define AH_CHECK(condition)                                                                        \
    ((condition) ? void() : ::ambling_heron::fail("assertion failed: " #condition))
