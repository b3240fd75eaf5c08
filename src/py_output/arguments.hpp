#pragma once

#include <Python.h>

#include "py_output/py_ref.hpp"

#include <cstddef>
#include <span>

namespace ambling_heron {

// Raises TypeError with `message`, a new reference (nullptr when making it failed and set an
// error), as PyErrorSet.
[[noreturn]] void raise_type_error(PyObject* message);

// Binds positional and keyword arguments to named parameters, the first `required` of which
// must be given, and fills `slots` with borrowed references (nullptr where absent). Wrong counts
// and names raise TypeError with Python's own wording, naming `function`.
void bind_arguments(const char* function,
                    std::span<const char* const> names,
                    std::size_t required,
                    PyObject* const* args,
                    std::size_t positional_count,
                    PyObject* kwnames,
                    std::span<PyObject*> slots);

// The same for the (tuple, dict) calling convention of tp_new.
void bind_arguments(const char* function,
                    std::span<const char* const> names,
                    std::size_t required,
                    PyObject* args,
                    PyObject* kwargs,
                    std::span<PyObject*> slots);

// Replaces a pending exception whose type is exactly TypeError by a new TypeError
// "argument '{name}': " + str(old), keeping old's __cause__. Other exceptions stay as they are.
void prefix_type_error(const char* name);

// Runs a conversion of the argument `name`, prefixing a TypeError it raises.
template <class Convert>
auto convert_argument(const char* name, PyObject* object, Convert&& convert) {
    try {
        return convert(object);
    } catch (const PyErrorSet&) {
        prefix_type_error(name);
        throw;
    }
}

}  // namespace ambling_heron
