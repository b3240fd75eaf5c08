#pragma once

#include <Python.h>

#include <utility>

namespace ambling_heron {

// Thrown right after a C API call failed and set a Python exception.
struct PyErrorSet {};

// This thread's state, noted by guard on every call from CPython. (PyGILState_Check cannot
// tell: it answers yes once finalization has dropped its thread-local key.)
inline thread_local PyThreadState* own_thread_state = nullptr;

// Whether this thread holds the interpreter lock. The current state is the one holding it on
// 3.11 and this thread's own while attached on later versions; either is ours exactly when this
// thread may touch objects.
inline bool holds_interpreter_lock() {
#if PY_VERSION_HEX >= 0x030D0000
    PyThreadState* const current = PyThreadState_GetUnchecked();
#else
    PyThreadState* const current = _PyThreadState_UncheckedGet();
#endif
    return own_thread_state == nullptr || current == own_thread_state;
}

// An owned (strong) reference; a raw PyObject* elsewhere is borrowed.
class PyRef {
public:
    PyRef() = default;
    explicit PyRef(PyObject* owned)
        : object_(owned) {}
    PyRef(const PyRef&) = delete;
    PyRef& operator=(const PyRef&) = delete;
    PyRef(PyRef&& other) noexcept
        : object_(other.release()) {}
    // Dropping a reference may run a finalizer, Python code that a forced unwind can end (see
    // guard), so neither the destructor nor the assignment that drops the old object is noexcept.
    PyRef& operator=(PyRef&& other) {  // NOLINT(performance-noexcept-move-constructor): see above
        PyRef(std::move(other)).swap(*this);
        return *this;
    }
    // A forced unwind runs this on a thread that has given up the interpreter lock for good,
    // while the main thread tears the interpreter down: the reference is left to it then, since
    // touching the object could race with that.
    ~PyRef() noexcept(false) {
        if (object_ != nullptr && holds_interpreter_lock()) {
            Py_DECREF(object_);
        }
    }

    // A new strong reference to a borrowed object.
    static PyRef borrowed(PyObject* object) {
        Py_XINCREF(object);
        return PyRef(object);
    }

    PyObject* get() const { return object_; }
    PyObject* release() { return std::exchange(object_, nullptr); }
    explicit operator bool() const { return object_ != nullptr; }
    void swap(PyRef& other) noexcept { std::swap(object_, other.object_); }

private:
    PyObject* object_ = nullptr;
};

// Throws PyErrorSet when a C API call returned its failure value.
inline PyObject* check(PyObject* result) {
    if (result == nullptr) {
        throw PyErrorSet{};
    }
    return result;
}

inline int check(int result) {
    if (result < 0) {
        throw PyErrorSet{};
    }
    return result;
}

// Heap types that Python code cannot change: no attribute of the class can be set or deleted and
// no object's __class__ reassigned, so nothing can make an object whose C++ record was never
// built or whose kind differs from its class. Set once a class has its attributes, before any
// other code sees it. (Python 3.9 has no such flag; its types stay as they are.)
#ifdef Py_TPFLAGS_IMMUTABLETYPE
inline constexpr unsigned long immutable_type = Py_TPFLAGS_IMMUTABLETYPE;
#else
inline constexpr unsigned long immutable_type = 0;
#endif

inline void make_immutable(PyTypeObject* type) {
    type->tp_flags |= immutable_type;
    PyType_Modified(type);
}

}  // namespace ambling_heron
