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

}  // namespace ambling_heron
