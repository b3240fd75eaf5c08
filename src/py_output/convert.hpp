#pragma once

#include <Python.h>

#include "penalties/time/time_input.hpp"
#include "py_output/py_ref.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace ambling_heron {

// The qualified name of an object's type, as Python spells it in messages.
PyRef type_qualname(PyObject* object);

// What the conversions of one call may reserve ahead from the lengths that Python reports. A
// length only sizes a result in advance and may lie (a __len__ of 2^40 on a short row), so all
// reservations together stay within a fixed allowance plus the bytes converted so far: honest
// inputs reserve each result whole, lying ones at most about what they really hold.
class Reservations {
public:
    // Room for `length` more items than `items` holds, within the allowance; a vector that
    // must grow for them at least doubles, as it would item by item.
    template <class T, class A>
    void reserve(std::vector<T, A>& items, Py_ssize_t length) {
        const std::size_t allowance = allowance_bytes + produced_ - reserved_;
        const std::size_t count = std::min(static_cast<std::size_t>(length), allowance / sizeof(T));
        if (items.capacity() - items.size() >= count) {
            return;
        }
        items.reserve(
            std::max(items.size() + count, items.capacity() == 0 ? 0 : 2 * items.capacity()));
        reserved_ += count * sizeof(T);
    }
    // Room for a count of items that the input holds itself (a buffer's shape, the lengths of
    // distinct exact lists): no length that could lie, so outside the allowance.
    template <class T, class A>
    static void reserve_held(std::vector<T, A>& items, std::size_t count) {
        items.reserve(items.size() + count);
    }
    template <class T, class A>
    void produced(const std::vector<T, A>& items) {
        produced_ += items.size() * sizeof(T);
    }
    void produced_bytes(std::size_t bytes) { produced_ += bytes; }

private:
    static constexpr std::size_t allowance_bytes = std::size_t{8} << 20;
    std::size_t reserved_ = 0;  // never more than allowance_bytes + produced_
    std::size_t produced_ = 0;
};

// Lets Ctrl-C and other signal handlers end a long conversion or search with their exception
// (thrown as PyErrorSet).
void check_signals();

// Conversions; each throws PyErrorSet with the Python exception set.
std::uint64_t to_u64(PyObject* object);
std::size_t to_size(PyObject* object);
std::pair<std::uint64_t, std::uint64_t> to_pair(PyObject* object);
std::vector<std::uint64_t> to_u64_vector(PyObject* object, Reservations& reservations);
// The rows in one block, each as long as the row given (no shape is checked).
RawMatrix to_u64_matrix(PyObject* object, Reservations& reservations);
std::vector<std::vector<std::pair<std::uint64_t, std::uint64_t>>>
to_windows(PyObject* object, Reservations& reservations);

}  // namespace ambling_heron
