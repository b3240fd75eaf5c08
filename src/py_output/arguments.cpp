/*
 * Matches the arguments of a Python call to named parameters and turns every mismatch into a
 * TypeError. Both bind_arguments overloads take the same steps over one span of slots: positional
 * values go to the front, keywords fill slots by name, and the required slots are then checked for
 * gaps. The order matters, since a filled slot is how a duplicate is noticed and a null one how an
 * absence is. So the slots must come in null, at least one per name.
 */
#include <Python.h>

#include "py_output/arguments.hpp"

#include <algorithm>
#include <string>

namespace ambling_heron {
namespace {

std::string describe_count(std::size_t count, const char* noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

void bind_keyword(const char* function,
                  std::span<const char* const> names,
                  PyObject* keyword,
                  PyObject* value,
                  std::span<PyObject*> slots) {
    for (std::size_t k = 0; k < names.size(); ++k) {
        // The type check comes first because the comparison needs a str. A key of another type
        // matches no name and ends in the unexpected-keyword error.
        if (PyUnicode_Check(keyword) && PyUnicode_CompareWithASCIIString(keyword, names[k]) == 0) {
            if (slots[k] != nullptr) {
                raise_type_error(PyUnicode_FromFormat(
                    "%s() got multiple values for argument '%s'", function, names[k]));
            }
            // Stored without taking a reference, so the slot is valid only while the caller's
            // arguments are.
            slots[k] = value;
            return;
        }
    }
    raise_type_error(
        PyUnicode_FromFormat("%s() got an unexpected keyword argument '%S'", function, keyword));
}

void bind_positional(const char* function,
                     std::span<const char* const> names,
                     std::size_t required,
                     PyObject* const* args,
                     std::size_t count,
                     std::span<PyObject*> slots) {
    if (count > names.size()) {
        // With three names of which one is required this reads "from 1 to 3 positional arguments";
        // with both of two required, "2 positional arguments".
        const std::string takes = required == names.size()
                                      ? describe_count(names.size(), "positional argument")
                                      : "from " + std::to_string(required) + " to " +
                                            describe_count(names.size(), "positional argument");
        const char* verb = count == 1 ? "was" : "were";
        raise_type_error(PyUnicode_FromFormat(
            "%s() takes %s but %zu %s given", function, takes.c_str(), count, verb));
    }
    // Fits because count is at most names.size() here; slots past count keep their null.
    std::copy(args, args + count, slots.begin());
}

void check_required(const char* function,
                    std::span<const char* const> names,
                    std::size_t required,
                    std::span<PyObject*> slots) {
    std::string missing;
    std::size_t count = 0;
    for (std::size_t k = 0; k < required; ++k) {
        if (slots[k] == nullptr) {
            // Collects every gap before raising, so two of them give "missing 2 required
            // positional arguments: 'a', 'b'".
            missing += (count == 0 ? "'" : ", '") + std::string(names[k]) + "'";
            ++count;
        }
    }
    if (count > 0) {
        raise_type_error(
            PyUnicode_FromFormat("%s() missing %s: %s",
                                 function,
                                 describe_count(count, "required positional argument").c_str(),
                                 missing.c_str()));
    }
}

}  // namespace

[[noreturn]] void raise_type_error(PyObject* message) {
    // Owning the message here releases it when the throw unwinds; the pending error holds its own
    // reference.
    const PyRef owned{message};
    if (owned) {
        PyErr_SetObject(PyExc_TypeError, owned.get());
    }
    throw PyErrorSet{};
}

void bind_arguments(const char* function,
                    std::span<const char* const> names,
                    std::size_t required,
                    PyObject* const* args,
                    std::size_t positional_count,
                    PyObject* kwnames,
                    std::span<PyObject*> slots) {
    bind_positional(function, names, required, args, positional_count, slots);
    if (kwnames != nullptr) {
        const Py_ssize_t count = PyTuple_GET_SIZE(kwnames);
        for (Py_ssize_t k = 0; k < count; ++k) {
            bind_keyword(function,
                         names,
                         PyTuple_GET_ITEM(kwnames, k),
                         args[positional_count + static_cast<std::size_t>(k)],
                         slots);
        }
    }
    check_required(function, names, required, slots);
}

void bind_arguments(const char* function,
                    std::span<const char* const> names,
                    std::size_t required,
                    PyObject* args,
                    PyObject* kwargs,
                    std::span<PyObject*> slots) {
    bind_positional(function,
                    names,
                    required,
                    &PyTuple_GET_ITEM(args, 0),
                    static_cast<std::size_t>(PyTuple_GET_SIZE(args)),
                    slots);
    if (kwargs != nullptr) {
        Py_ssize_t position = 0;
        PyObject* keyword = nullptr;
        PyObject* value = nullptr;
        while (PyDict_Next(kwargs, &position, &keyword, &value)) {
            bind_keyword(function, names, keyword, value, slots);
        }
    }
    check_required(function, names, required, slots);
}

void prefix_type_error(const char* name) {
#if PY_VERSION_HEX >= 0x030C0000
    PyObject* raised = PyErr_GetRaisedException();
    if (raised == nullptr) {
        return;
    }
    // Taking the exception cleared the error indicator, so one of another type, subclasses of
    // TypeError included, must be put back before returning.
    if (!Py_IS_TYPE(raised, reinterpret_cast<PyTypeObject*>(PyExc_TypeError))) {
        PyErr_SetRaisedException(raised);
        return;
    }
    PyRef old{raised};
#else
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    if (type == nullptr) {
        return;
    }
    if (type != PyExc_TypeError) {
        PyErr_Restore(type, value, traceback);
        return;
    }
    // A fetched value may not be an exception instance yet, and reading its text and cause below
    // needs one.
    PyErr_NormalizeException(&type, &value, &traceback);
    Py_XDECREF(type);
    Py_XDECREF(traceback);
    PyRef old{value};
    if (!old) {
        return;
    }
#endif
    PyRef text{PyObject_Str(old.get())};
    // From here on, a step that fails leaves its own error pending in place of the old one.
    if (!text) {
        return;
    }
    PyRef message{PyUnicode_FromFormat("argument '%s': %U", name, text.get())};
    if (!message) {
        return;
    }
    PyRef replacement{PyObject_CallOneArg(PyExc_TypeError, message.get())};
    if (!replacement) {
        return;
    }
    // Returns a new reference or null, and the setter takes that reference over, so nothing is
    // released here.
    if (PyObject* cause = PyException_GetCause(old.get())) {
        PyException_SetCause(replacement.get(), cause);  // steals
    }
    PyErr_SetObject(PyExc_TypeError, replacement.get());
}

}  // namespace ambling_heron
