#pragma once

#include <Python.h>

#include "error.hpp"
#include "py_output/py_ref.hpp"

#include <new>
#include <stdexcept>

namespace ambling_heron {

// Sets the internal-error exception (derived from BaseException, not a module attribute) with
// message as its single argument; an empty message gets a fixed generic text.
void set_internal_error(const char* message) noexcept;

// The one place where C++ failures become Python exceptions. Every function CPython calls
// delegates to it and returns failure (nullptr or -1) with an exception set when body throws.
template <class Result, class Body>
Result guard(Result failure, Body&& body) noexcept {
    try {
        return body();
    } catch (const PyErrorSet&) {
        return failure;
    } catch (const Error& error) {
        set_internal_error(error.what());
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::exception& error) {
        set_internal_error(error.what());
    } catch (...) {
        set_internal_error("");
    }
    return failure;
}

}  // namespace ambling_heron
