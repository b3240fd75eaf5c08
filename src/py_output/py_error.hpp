#pragma once

#include <Python.h>

#include "error.hpp"
#include "py_output/py_ref.hpp"

#include <cxxabi.h>
#include <new>
#include <stdexcept>

namespace ambling_heron {

// Sets the internal-error exception (derived from BaseException, not a module attribute) with
// message as its single argument; an empty message gets a fixed generic text.
void set_internal_error(const char* message);

// The one place where C++ failures become Python exceptions. Every function CPython calls
// delegates to it and returns failure (nullptr or -1) with an exception set when body throws.
//
// Only a forced unwind leaves it: CPython ends a thread that wants the interpreter lock back
// during shutdown with pthread_exit, which unwinds the thread's stack through every frame, ours
// and the interpreter's, and aborts the process if a handler swallows it. So neither guard nor
// the functions CPython calls are noexcept (a noexcept frame would end the unwind in
// std::terminate), and no handler calls into Python on its way: the thread no longer holds the
// interpreter lock.
template <class Result, class Body>
Result guard(Result failure, Body&& body) {
    own_thread_state = PyThreadState_Get();
    try {
        return body();
    } catch (const abi::__forced_unwind&) {
        throw;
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
