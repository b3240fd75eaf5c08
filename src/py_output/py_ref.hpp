#pragma once

#include <Python.h>

#include <utility>

namespace ambling_heron {

// Thrown right after a C API call failed and set a Python exception.
struct PyErrorSet {};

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
    PyRef& operator=(PyRef&& other) noexcept {
        PyRef(std::move(other)).swap(*this);
        return *this;
    }
    ~PyRef() { Py_XDECREF(object_); }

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
