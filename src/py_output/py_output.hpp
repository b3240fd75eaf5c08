#pragma once

#include <Python.h>

#include "py_output/py_ref.hpp"
#include "solve.hpp"

#include <cstdint>

namespace ambling_heron {

// The heap type builtins.PyOutput: no constructor, not subclassable, read-only properties that
// convert afresh on every read. Null with an exception set on failure.
PyRef create_py_output_type();

// Wraps the record in a new instance of the type made by create_py_output_type.
PyRef wrap_py_output(PyTypeObject* type, PyOutput record);

// The __name__ of a type: its tp_name after the module part.
const char* type_name(PyTypeObject* type);

// The tp_new of classes Python cannot construct: "No constructor defined for {__name__}".
PyObject* no_constructor(PyTypeObject* type, PyObject* args, PyObject* kwargs);

// Python ints of the unsigned values that Python sees: signed figures keep their bits.
PyRef unsigned_int(std::uint64_t value);
PyRef signed_bits(std::int64_t value);

}  // namespace ambling_heron
