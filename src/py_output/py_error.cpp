#include <Python.h>

#include "py_output/py_error.hpp"

#include <cstring>

namespace ambling_heron {
namespace {

// Created on first use and kept for the life of the process; only touched with the
// interpreter lock held.
PyObject* internal_error_type = nullptr;

}  // namespace

void set_internal_error(const char* message) {
    if (internal_error_type == nullptr) {
        PyObject* made =
            PyErr_NewExceptionWithDoc("ambling_heron.InternalError",
                                      "A failure inside the solver: a value out of range, a "
                                      "failed check of the inputs or an index beyond the size of "
                                      "an input. The message says which.",
                                      PyExc_BaseException,
                                      nullptr);
        if (made == nullptr) {
            return;  // the error of the creation stays set
        }
        // A finalizer run during the creation may have failed a solve and made the type first:
        // callers may hold that one already, so it stays.
        if (internal_error_type == nullptr) {
            internal_error_type = made;
        } else {
            Py_DECREF(made);
        }
    }
    const char* text = message != nullptr && message[0] != '\0'
                           ? message
                           : "ambling_heron failed with an internal error that has no message";
    PyRef value{PyUnicode_DecodeUTF8(text, static_cast<Py_ssize_t>(std::strlen(text)), "replace")};
    if (!value) {
        return;
    }
    PyErr_SetObject(internal_error_type, value.get());
}

}  // namespace ambling_heron
