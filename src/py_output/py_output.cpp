/*
 * Defines the Python class PyOutput, a read-only view of one result record. wrap_py_output moves a
 * C++ record into a new object, the getters turn its fields into Python objects at each access,
 * and dealloc destroys the record. The schedule and the figures of the time report are None when
 * the record has no report. The helpers at the end, such as type_name and no_constructor, also
 * serve the event classes.
 */
#include <Python.h>

#include "py_output/py_output.hpp"

#include "py_output/py_error.hpp"
#include "py_output/py_event.hpp"
#include "py_output/py_ref.hpp"

#include <cstring>
#include <memory>
#include <utility>

namespace ambling_heron {
namespace {

struct PyOutputObject {
    PyObject_HEAD
    PyOutput record;
};

const PyOutput& record_of(PyObject* self) {
    return reinterpret_cast<PyOutputObject*>(self)->record;
}

void dealloc(PyObject* self) noexcept {
    PyTypeObject* type = Py_TYPE(self);
    // tp_free releases raw memory without running destructors, so the record has to be destroyed
    // first. This relies on wrap_py_output having constructed it.
    std::destroy_at(&reinterpret_cast<PyOutputObject*>(self)->record);
    type->tp_free(self);
    Py_DECREF(type);
}

PyObject* get_distance(PyObject* self, void*) {
    return guard<PyObject*>(nullptr,
                            [&] { return unsigned_int(record_of(self).distance).release(); });
}

PyObject* get_route(PyObject* self, void*) {
    return guard<PyObject*>(nullptr, [&] {
        const Route route = record_of(self).route;
        PyRef list{check(PyList_New(static_cast<Py_ssize_t>(route.size())))};
        for (std::size_t k = 0; k < route.size(); ++k) {
            PyRef item{check(PyLong_FromSize_t(route[k]))};
            PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(k), item.release());  // steals
        }
        return list.release();
    });
}

// A figure of the time report, or None without one.
template <class Read>
PyObject* report_figure(PyObject* self, Read read) {
    return guard<PyObject*>(nullptr, [&]() -> PyObject* {
        const auto& report = record_of(self).time_report;
        if (!report) {
            Py_RETURN_NONE;
        }
        // Negative figures come out as large positive ints through signed_bits; zero stays 0,
        // distinct from the None of a missing report.
        return signed_bits(read(*report)).release();
    });
}

PyObject* get_lateness(PyObject* self, void*) {
    return report_figure(self, [](const TimeReport& r) { return r.lateness.whole_seconds(); });
}

PyObject* get_duration(PyObject* self, void*) {
    return report_figure(self, [](const TimeReport& r) { return r.duration.whole_seconds(); });
}

PyObject* get_working_time(PyObject* self, void*) {
    return report_figure(self, [](const TimeReport& r) { return r.working_time.whole_seconds(); });
}

PyObject* get_waiting_time(PyObject* self, void*) {
    return report_figure(self, [](const TimeReport& r) { return r.waiting_time.whole_seconds(); });
}

PyObject* get_traveling_time(PyObject* self, void*) {
    return report_figure(self,
                         [](const TimeReport& r) { return r.traveling_time.whole_seconds(); });
}

PyObject* get_start_time(PyObject* self, void*) {
    return report_figure(self, [](const TimeReport& r) { return r.start_time.unix_seconds(); });
}

PyObject* get_end_time(PyObject* self, void*) {
    return report_figure(self, [](const TimeReport& r) { return r.end_time.unix_seconds(); });
}

PyObject* get_iterations(PyObject* self, void*) {
    return guard<PyObject*>(nullptr,
                            [&] { return unsigned_int(record_of(self).iterations).release(); });
}

// In microseconds, while the durations of the time report are in seconds.
PyObject* get_time_taken_microseconds(PyObject* self, void*) {
    return guard<PyObject*>(nullptr, [&] {
        return signed_bits(record_of(self).time_taken.whole_microseconds()).release();
    });
}

PyObject* get_schedule(PyObject* self, void*) {
    return guard<PyObject*>(nullptr, [&]() -> PyObject* {
        const auto& report = record_of(self).time_report;
        if (!report) {
            Py_RETURN_NONE;
        }
        // The first call may have to create the event classes, so it can fail for reasons that
        // have nothing to do with this record.
        return schedule_list(report->schedule).release();
    });
}

// Property order is part of the interface.
PyGetSetDef getset[] = {
    {"distance", get_distance, nullptr, "", nullptr},
    {"route", get_route, nullptr, "", nullptr},
    {"lateness", get_lateness, nullptr, "", nullptr},
    {"duration", get_duration, nullptr, "", nullptr},
    {"working_time", get_working_time, nullptr, "", nullptr},
    {"waiting_time", get_waiting_time, nullptr, "", nullptr},
    {"traveling_time", get_traveling_time, nullptr, "", nullptr},
    {"start_time", get_start_time, nullptr, "", nullptr},
    {"end_time", get_end_time, nullptr, "", nullptr},
    {"iterations", get_iterations, nullptr, "", nullptr},
    {"time_taken_microseconds", get_time_taken_microseconds, nullptr, "", nullptr},
    {"schedule", get_schedule, nullptr, "", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// no_constructor keeps Python code from making an object whose record was never constructed, which
// dealloc would then destroy.
PyType_Slot slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(no_constructor)},
    {Py_tp_dealloc, reinterpret_cast<void*>(dealloc)},
    {Py_tp_getset, getset},
    {0, nullptr},
};

PyType_Spec spec = {
    "builtins.PyOutput",
    sizeof(PyOutputObject),
    0,
    Py_TPFLAGS_DEFAULT | immutable_type,
    slots,
};

}  // namespace

const char* type_name(PyTypeObject* type) {
    // For "builtins.PyWork" this gives "PyWork"; a name without a dot is returned whole. The
    // result points into tp_name and is not a copy.
    const char* dot = std::strrchr(type->tp_name, '.');
    return dot != nullptr ? dot + 1 : type->tp_name;
}

// CPython calls this directly as tp_new, so it reports failure by returning nullptr with the error
// set and needs no guard.
PyObject* no_constructor(PyTypeObject* type, PyObject*, PyObject*) {
    PyErr_Format(PyExc_TypeError, "No constructor defined for %s", type_name(type));
    return nullptr;
}

PyRef unsigned_int(std::uint64_t value) {
    return PyRef{check(PyLong_FromUnsignedLongLong(value))};
}

// Keeps the 64 bits and reads them as unsigned: 5 stays 5, -1 becomes 18446744073709551615.
PyRef signed_bits(std::int64_t value) {
    return unsigned_int(static_cast<std::uint64_t>(value));
}

// Makes a new class per call, which the caller has to keep. On failure the result is empty and the
// Python error is set.
PyRef create_py_output_type() {
    return PyRef{PyType_FromSpec(&spec)};
}

PyRef wrap_py_output(PyTypeObject* type, PyOutput record) {
    PyRef self{check(type->tp_alloc(type, 0))};
    // The memory from tp_alloc is zeroed but holds no PyOutput yet. Nothing that can drop self may
    // come between the two steps, because dealloc would destroy a record that does not exist.
    std::construct_at(&reinterpret_cast<PyOutputObject*>(self.get())->record, std::move(record));
    return self;
}

}  // namespace ambling_heron
