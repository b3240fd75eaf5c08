/*
 * Exposes the solver to Python as one function and one result type. A call binds its arguments to
 * six slots, converts those present into solver inputs, runs the solver and wraps its output in
 * the type made during import. Importing claims the process for one interpreter and builds the
 * module once; later imports there get the same object. Both the calls and the building of the
 * module run inside guard, with null as the failure value.
 */
#include <Python.h>

#include "py_output/arguments.hpp"
#include "py_output/convert.hpp"
#include "py_output/py_error.hpp"
#include "py_output/py_output.hpp"
#include "py_output/py_ref.hpp"
#include "solve.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <utility>

namespace ambling_heron {
namespace {

// Process-wide state: the module supports one interpreter per process and is made once.
std::atomic<std::int64_t> owning_interpreter{-1};
// Set only once the module is fully built, and holds a reference of its own.
PyObject* module_object = nullptr;
PyTypeObject* output_type = nullptr;

// The order is shared with the slots that convert_inputs reads by index, so both must change
// together.
constexpr const char* solve_names[] = {
    "distance_matrix",
    "duration_matrix",
    "job_durations",
    "time_windows",
    "operation_times",
    "time_limit",
};

bool given(PyObject* argument) {
    return argument != nullptr && argument != Py_None;
}

// Runs in signature order; an argument left out or None leaves its field at the default
// SolveInputs gives it, while the distance matrix is converted unconditionally.
SolveInputs convert_inputs(const std::array<PyObject*, 6>& arguments) {
    SolveInputs inputs;
    Reservations reservations;
    // Lends the one Reservations object to the converters that take it; to_pair and to_u64 do
    // without.
    const auto with = [&](auto convert) {
        return [&, convert](PyObject* object) { return convert(object, reservations); };
    };
    inputs.distance_matrix = convert_argument(solve_names[0], arguments[0], with(to_u64_matrix));
    if (given(arguments[1])) {
        inputs.time.duration_matrix =
            convert_argument(solve_names[1], arguments[1], with(to_u64_matrix));
    }
    if (given(arguments[2])) {
        inputs.time.job_durations =
            convert_argument(solve_names[2], arguments[2], with(to_u64_vector));
    }
    if (given(arguments[3])) {
        inputs.time.time_windows = convert_argument(solve_names[3], arguments[3], with(to_windows));
    }
    if (given(arguments[4])) {
        inputs.time.operation_times = convert_argument(solve_names[4], arguments[4], to_pair);
    }
    if (given(arguments[5])) {
        inputs.time_limit = convert_argument(solve_names[5], arguments[5], to_u64);
    }
    return inputs;
}

PyObject* py_solve(PyObject*, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    return guard<PyObject*>(nullptr, [&] {
        std::array<PyObject*, 6> arguments{};
        bind_arguments("solve",
                       solve_names,
                       1,
                       args,
                       static_cast<std::size_t>(PyVectorcall_NARGS(nargsf)),
                       kwnames,
                       arguments);
        PyOutput output = solve(convert_inputs(arguments), check_signals);
        return wrap_py_output(output_type, std::move(output)).release();
    });
}

// The function object keeps a pointer to this definition, so it needs static storage. The cast
// hides py_solve's real signature, which the flags must match for CPython to call it correctly.
PyMethodDef solve_def = {
    "solve",
    reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(py_solve)),
    METH_FASTCALL | METH_KEYWORDS,
    "solve(distance_matrix, duration_matrix=None, job_durations=None, time_windows=None, "
    "operation_times=None, time_limit=None)\n--\n\n"
    "Solving the Traveling Salesman Problem with Time Windows.",
};

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT,
    "ambling_heron",
    "Solves the Traveling Salesman Problem with Time Windows by local search.",
    0,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// Appends the object's __name__ to __all__ (made on first use) and binds it under that name.
void add_to_module(PyObject* module, PyObject* object) {
    PyRef name{check(PyObject_GetAttrString(object, "__name__"))};
    PyRef all{PyObject_GetAttrString(module, "__all__")};
    if (!all) {
        // Only a missing __all__ is made good; another error goes up with its Python exception
        // still set.
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) {
            throw PyErrorSet{};
        }
        PyErr_Clear();
        all = PyRef{check(PyList_New(0))};
        check(PyObject_SetAttrString(module, "__all__", all.get()));
    }
    check(PyList_Append(all.get(), name.get()));
    check(PyObject_SetAttr(module, name.get(), object));
}

void module_body(PyObject* module) {
    PyRef module_name{check(PyModule_GetNameObject(module))};
    PyRef solve_function{check(PyCMethod_New(&solve_def, module, module_name.get(), nullptr))};
    add_to_module(module, solve_function.get());
    PyRef type = create_py_output_type();
    check(type.get());
    add_to_module(module, type.get());
    output_type = reinterpret_cast<PyTypeObject*>(type.release());  // kept for the process
}

PyObject* init_module() {
    const std::int64_t id = PyInterpreterState_GetID(PyInterpreterState_Get());
    if (id < 0) {
        return nullptr;
    }
    std::int64_t expected = -1;
    // A failed exchange loads the current owner into expected: with owner 0, interpreter 0 passes
    // again, while interpreter 1 gets the ImportError.
    if (!owning_interpreter.compare_exchange_strong(expected, id) && expected != id) {
        PyErr_SetString(PyExc_ImportError,
                        "ambling_heron does not support sub-interpreters: it is already loaded "
                        "in another interpreter of this process");
        return nullptr;
    }
    if (module_object != nullptr) {
        Py_INCREF(module_object);
        return module_object;
    }
    return guard<PyObject*>(nullptr, [] {
        PyRef module{check(PyModule_Create2(&module_def, 1013))};
#ifdef Py_GIL_DISABLED
        check(PyUnstable_Module_SetGIL(module.get(), Py_MOD_GIL_USED));
#endif
        module_body(module.get());
        // One reference stays with module_object and the other goes to the caller. If module_body
        // throws, neither is stored, and a later import starts afresh.
        Py_INCREF(module.get());
        module_object = module.get();
        return module.release();
    });
}

}  // namespace
}  // namespace ambling_heron

PyMODINIT_FUNC PyInit_ambling_heron() {
    return ambling_heron::init_module();
}
