#pragma once

#include <Python.h>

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
    template <class T>
    void reserve(std::vector<T>& items, Py_ssize_t length) {
        const std::size_t allowance = allowance_bytes + produced_ - reserved_;
        const std::size_t count = std::min(static_cast<std::size_t>(length), allowance / sizeof(T));
        items.reserve(count);
        reserved_ += count * sizeof(T);
    }
    template <class T>
    void produced(const std::vector<T>& items) {
        produced_ += items.size() * sizeof(T);
    }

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
std::vector<std::vector<std::uint64_t>> to_u64_matrix(PyObject* object, Reservations& reservations);
std::vector<std::vector<std::pair<std::uint64_t, std::uint64_t>>>
to_windows(PyObject* object, Reservations& reservations);

}  // namespace ambling_heron
