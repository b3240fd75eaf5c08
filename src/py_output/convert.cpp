#include <Python.h>

#include "py_output/convert.hpp"

#include "py_output/arguments.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

namespace ambling_heron {
namespace {

// Whether a conversion lets signal handlers run between items (the rows of a matrix).
enum class Signals { wait, between_items };

std::uint64_t long_to_u64(PyObject* integer) {
    const unsigned long long value = PyLong_AsUnsignedLongLong(integer);
    // The all-ones result is both the error mark and the valid value 2^64 - 1, so only a pending
    // error makes it a failure. Negative and larger integers end up here with an OverflowError.
    if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
        throw PyErrorSet{};
    }
    return value;
}

// The leading exact ints of an exact list, appended to `items` in one loop without the item
// path's calls when its room holds the whole list (or none are); returns how many. Reading an
// exact int, or failing to, runs no Python code, so the list cannot change meanwhile, and each
// value and error is the one the item path gives (to_u64 on an exact int is long_to_u64).
template <class Values>
Py_ssize_t read_exact_ints(PyObject* list, Values& items) {
    const Py_ssize_t size = PyList_GET_SIZE(list);
    const std::size_t start = items.size();
    if (items.capacity() - start < static_cast<std::size_t>(size)) {
        return 0;  // a reservation cut short: the item path grows the vector
    }
    items.resize(start + static_cast<std::size_t>(size));
    std::uint64_t* values = items.data() + start;
    Py_ssize_t k = 0;
    for (; k < size; ++k) {
        PyObject* item = PyList_GET_ITEM(list, k);
        if (!PyLong_CheckExact(item)) {
            break;
        }
        values[k] = long_to_u64(item);
    }
    items.resize(start + static_cast<std::size_t>(k));
    return k;
}

// Checks the object is a sequence other than str, hands its reported length to `sized` (unless
// asking for it fails), lets `fast` read the leading items of an exact list (it returns how
// many it read), and hands every other item to `take` in order.
template <class Sized, class Fast, class Take>
void read_items(PyObject* object, Sized&& sized, Fast&& fast, Take&& take, Signals signals) {
    if (PyUnicode_Check(object)) {
        PyErr_SetString(PyExc_TypeError, "cannot extract a 'str' as a vector of values");
        throw PyErrorSet{};
    }
    if (!PySequence_Check(object)) {
        PyRef name = type_qualname(object);
        raise_type_error(
            PyUnicode_FromFormat("'%U' object cannot be converted to 'Sequence'", name.get()));
    }
    const Py_ssize_t size = PySequence_Size(object);
    if (size < 0) {
        PyErr_Clear();
    } else {
        sized(size);
    }
    if (PyList_CheckExact(object)) {
        // The steps of the list's own iterator, without one: the length is read again before
        // each item, since converting one may change the list.
        for (Py_ssize_t k = fast(object); k < PyList_GET_SIZE(object); ++k) {
            if (signals == Signals::between_items) {
                check_signals();  // before the item is read: a handler may change the list
            }
            PyObject* item = PyList_GET_ITEM(object, k);
            if (PyLong_CheckExact(item)) {
                // Converting an int, or failing to, runs no Python code that could drop it.
                take(item);
            } else {
                const PyRef held = PyRef::borrowed(item);
                take(held.get());
            }
        }
        return;
    }
    PyRef iterator{check(PyObject_GetIter(object))};
    while (true) {
        if (signals == Signals::between_items) {
            check_signals();
        }
        PyRef item{PyIter_Next(iterator.get())};
        if (!item) {
            break;
        }
        take(item.get());
    }
    if (PyErr_Occurred()) {
        throw PyErrorSet{};
    }
}

// The items of a sequence, each converted.
template <class Convert>
auto to_sequence(PyObject* object,
                 Reservations& reservations,
                 Convert&& convert,
                 Signals signals = Signals::wait) {
    using Item = decltype(convert(object));
    std::vector<Item> items;
    read_items(
        object,
        [&](Py_ssize_t size) { reservations.reserve(items, size); },
        [&](PyObject* list) -> Py_ssize_t {
            if constexpr (std::is_same_v<Item, std::uint64_t>) {
                return read_exact_ints(list, items);
            } else {
                return 0;
            }
        },
        [&](PyObject* item) { items.push_back(convert(item)); },
        signals);
    reservations.produced(items);
    return items;
}

// The buffer of an exact numpy ndarray of the given number of dimensions whose items are native
// integers in C order. Iterating such an array gives numpy integers whose __index__ is the value
// in the buffer, and rows that are such arrays again, so reading the buffer gives what the item
// path gives wherever that succeeds. Subclasses may iterate differently and take the item path.
class IntegerBuffer {
public:
    // Each refusal leaves usable_ false and no Python error pending, so a caller can test the
    // object and go on to the item path.
    IntegerBuffer(PyObject* object, int dimensions) {
        PyTypeObject* type = Py_TYPE(object);
        // A static type of that name is numpy's own: a class defined in Python is a heap type.
        if ((PyType_GetFlags(type) & Py_TPFLAGS_HEAPTYPE) != 0 ||
            std::strcmp(type->tp_name, "numpy.ndarray") != 0) {
            return;
        }
        if (PyObject_GetBuffer(object, &view_, PyBUF_C_CONTIGUOUS | PyBUF_FORMAT) < 0) {
            PyErr_Clear();  // not C-contiguous, or no buffer: the item path decides
            return;
        }
        // Set apart from usable_, because a buffer with an unsuitable format, such as floating
        // point, has been acquired all the same and must be released.
        held_ = true;
        // The buffer protocol defines a missing format as unsigned bytes.
        const char* format = view_.format != nullptr ? view_.format : "B";
        // Prefixes that mean native byte order are skipped. Any other stays in place and makes the
        // format longer than one character, so ">i" is refused below while "<i" becomes "i" on a
        // little-endian machine.
        if (*format == '@' || *format == '=' ||
            (*format == '<' && std::endian::native == std::endian::little)) {
            ++format;
        }
        const bool one_char = format[0] != '\0' && format[1] == '\0';
        constexpr std::string_view signed_codes = "bhilqn";
        constexpr std::string_view unsigned_codes = "BHILQN";
        // The code settles only the sign; the width comes from itemsize, since a code such as "l"
        // has 4 or 8 bytes depending on platform and prefix. Booleans and floats are in neither
        // list and take the item path.
        is_signed_ = one_char && signed_codes.find(format[0]) != std::string_view::npos;
        const bool is_unsigned =
            one_char && unsigned_codes.find(format[0]) != std::string_view::npos;
        const bool width_known = view_.itemsize == 1 || view_.itemsize == 2 ||
                                 view_.itemsize == 4 || view_.itemsize == 8;
        usable_ = (is_signed_ || is_unsigned) && width_known && view_.ndim == dimensions;
    }
    // Releasing a buffer needs the interpreter lock, so it is done only while this thread holds
    // it.
    ~IntegerBuffer() noexcept(false) {
        if (held_ && holds_interpreter_lock()) {
            PyBuffer_Release(&view_);
        }
    }
    IntegerBuffer(const IntegerBuffer&) = delete;
    IntegerBuffer& operator=(const IntegerBuffer&) = delete;

    explicit operator bool() const { return usable_; }
    // A one-dimensional array counts as a single row, which is why row(0) reads all of it. The
    // shape may be read only once the object has tested true.
    std::size_t rows() const {
        return view_.ndim == 2 ? static_cast<std::size_t>(view_.shape[0]) : 1;
    }
    std::size_t columns() const { return static_cast<std::size_t>(view_.shape[view_.ndim - 1]); }

    // Appends row `row`'s values to `out`, or nothing when one of them is negative (the item
    // path refuses it); returns whether it did.
    template <class Values>
    bool append_row(std::size_t row, Values& out) const {
        const std::size_t count = columns();
        const char* data = static_cast<const char*>(view_.buf) +
                           row * count * static_cast<std::size_t>(view_.itemsize);
        switch (view_.itemsize) {
        case 1:
            return is_signed_ ? append<std::int8_t>(data, count, out)
                              : append<std::uint8_t>(data, count, out);
        case 2:
            return is_signed_ ? append<std::int16_t>(data, count, out)
                              : append<std::uint16_t>(data, count, out);
        case 4:
            return is_signed_ ? append<std::int32_t>(data, count, out)
                              : append<std::uint32_t>(data, count, out);
        default:
            return is_signed_ ? append<std::int64_t>(data, count, out)
                              : append<std::uint64_t>(data, count, out);
        }
    }

private:
    template <class T, class Values>
    static bool append(const char* data, std::size_t count, Values& out) {
        if (reinterpret_cast<std::uintptr_t>(data) % alignof(T) != 0) {
            return append_unaligned<T>(data, count, out);
        }
        const T* values = reinterpret_cast<const T*>(data);
        if constexpr (std::is_signed_v<T>) {
            T seen = 0;  // the OR of every value: negative when one of them is
            for (std::size_t k = 0; k < count; ++k) {
                seen |= values[k];
            }
            if (seen < 0) {
                return false;
            }
        }
        out.insert(out.end(), values, values + count);
        return true;
    }

    // numpy aligns the arrays it allocates, not always those made over other memory.
    template <class T, class Values>
    static bool append_unaligned(const char* data, std::size_t count, Values& out) {
        const std::size_t start = out.size();
        out.resize(start + count);
        std::uint64_t* values = out.data() + start;
        T seen = 0;
        for (std::size_t k = 0; k < count; ++k) {
            T value;
            std::memcpy(&value, data + k * sizeof(T), sizeof(T));
            seen |= value;
            // A negative value wraps here and is refused below, once the loop has seen it.
            values[k] = static_cast<std::uint64_t>(value);  // NOLINT(bugprone-signed-char-misuse)
        }
        if (seen < 0) {
            out.resize(start);
            return false;
        }
        return true;
    }

    Py_buffer view_{};
    bool held_ = false;
    bool usable_ = false;
    bool is_signed_ = false;
};

// A 1-D buffer's values appended to `values`, released before any item path runs.
template <class Values>
bool append_buffer(PyObject* object, Values& values) {
    const IntegerBuffer buffer{object, 1};
    return buffer && buffer.append_row(0, values);
}

}  // namespace

// Runs pending Python signal handlers. One that raises, as the default handler for Ctrl-C does,
// ends the conversion through PyErrorSet.
void check_signals() {
    if (PyErr_CheckSignals() != 0) {
        throw PyErrorSet{};
    }
}

PyRef type_qualname(PyObject* object) {
    PyTypeObject* type = Py_TYPE(object);
#if PY_VERSION_HEX >= 0x030B0000
    return PyRef{check(PyType_GetQualName(type))};
#else
    // What PyType_GetQualName gives from 3.11 on, read without asking the type: a metaclass may
    // answer __qualname__ with anything, and a value other than a str must never reach %U. A
    // heap type keeps its qualified name a str (its setter refuses others); a static type's is
    // its name after the last dot.
    if (PyType_HasFeature(type, Py_TPFLAGS_HEAPTYPE)) {
        PyObject* name = reinterpret_cast<PyHeapTypeObject*>(type)->ht_qualname;
        Py_INCREF(name);
        return PyRef{name};
    }
    const char* dot = std::strrchr(type->tp_name, '.');
    return PyRef{check(PyUnicode_FromString(dot != nullptr ? dot + 1 : type->tp_name))};
#endif
}

std::uint64_t to_u64(PyObject* object) {
    // Subclasses of int, bool among them, are read directly. Other objects must offer __index__,
    // which admits numpy integers and refuses floats with a TypeError.
    if (PyLong_Check(object)) {
        return long_to_u64(object);
    }
    PyRef index{check(PyNumber_Index(object))};
    return long_to_u64(index.get());
}

std::size_t to_size(PyObject* object) {
    if (PyLong_Check(object)) {
        const std::size_t value = PyLong_AsSize_t(object);
        if (value == static_cast<std::size_t>(-1) && PyErr_Occurred()) {
            throw PyErrorSet{};
        }
        return value;
    }
    PyRef index{check(PyNumber_Index(object))};
    // Recurses at most once, because PyNumber_Index returns an int and that takes the branch
    // above.
    return to_size(index.get());
}

// Accepts tuples and their subclasses only, so a list of two integers is a TypeError, while a
// tuple of the wrong length is a ValueError.
std::pair<std::uint64_t, std::uint64_t> to_pair(PyObject* object) {
    if (!PyTuple_Check(object)) {
        PyRef name = type_qualname(object);
        raise_type_error(
            PyUnicode_FromFormat("'%U' object cannot be converted to 'PyTuple'", name.get()));
    }
    const Py_ssize_t count = PyTuple_GET_SIZE(object);
    if (count != 2) {
        PyErr_Format(
            PyExc_ValueError, "expected tuple of length 2, but got tuple of length %zd", count);
        throw PyErrorSet{};
    }
    // Converted in separate statements so that, when both items are bad, the error is that of the
    // first.
    const std::uint64_t first = to_u64(PyTuple_GET_ITEM(object, 0));
    const std::uint64_t second = to_u64(PyTuple_GET_ITEM(object, 1));
    return {first, second};
}

std::vector<std::uint64_t> to_u64_vector(PyObject* object, Reservations& reservations) {
    std::vector<std::uint64_t> values;
    if (append_buffer(object, values)) {
        reservations.produced(values);
        return values;
    }
    return to_sequence(object, reservations, to_u64);
}

namespace {

// One row of a matrix, appended to the block as to_u64_vector converts it alone.
void append_u64_row(PyObject* object, Reservations& reservations, RawMatrix& rows) {
    const std::size_t start = rows.values.size();
    if (!append_buffer(object, rows.values)) {
        read_items(
            object,
            [&](Py_ssize_t size) { reservations.reserve(rows.values, size); },
            [&](PyObject* list) { return read_exact_ints(list, rows.values); },
            [&](PyObject* item) { rows.values.push_back(to_u64(item)); },
            Signals::wait);
    }
    reservations.produced_bytes((rows.values.size() - start) * sizeof(std::uint64_t));
    rows.end_row();
}

// The entries of an exact list's rows that are distinct exact lists: what the block will hold
// unless converting changes them. A row given twice counts once, since an alias holds nothing
// of its own.
std::size_t held_entries(PyObject* list) {
    std::vector<PyObject*> rows;
    rows.reserve(static_cast<std::size_t>(PyList_GET_SIZE(list)));
    for (Py_ssize_t k = 0; k < PyList_GET_SIZE(list); ++k) {
        PyObject* row = PyList_GET_ITEM(list, k);
        if (PyList_CheckExact(row)) {
            rows.push_back(row);
        }
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    std::size_t entries = 0;
    for (PyObject* row : rows) {
        entries += static_cast<std::size_t>(PyList_GET_SIZE(row));
    }
    return entries;
}

}  // namespace

RawMatrix to_u64_matrix(PyObject* object, Reservations& reservations) {
    RawMatrix rows;
    if (const IntegerBuffer buffer{object, 2}) {
        Reservations::reserve_held(rows.values, buffer.rows() * buffer.columns());
        Reservations::reserve_held(rows.starts, buffer.rows());
        for (std::size_t r = 0; r < buffer.rows(); ++r) {
            check_signals();  // as the item path does before each row
            if (buffer.append_row(r, rows.values)) {
                reservations.produced_bytes(buffer.columns() * sizeof(std::uint64_t));
                rows.end_row();
            } else {
                // The item path for this row, which meets the same value and says why.
                PyRef item{check(PySequence_GetItem(object, static_cast<Py_ssize_t>(r)))};
                append_u64_row(item.get(), reservations, rows);
            }
        }
        return rows;
    }
    if (PyList_CheckExact(object)) {
        Reservations::reserve_held(rows.values, held_entries(object));
    }
    read_items(
        object,
        [&](Py_ssize_t size) { reservations.reserve(rows.starts, size); },
        [](PyObject* /*list*/) { return Py_ssize_t{0}; },
        [&](PyObject* row) { append_u64_row(row, reservations, rows); },
        Signals::between_items);
    return rows;
}

// Expects one sequence per location, each holding (start, end) tuples. The order given is kept,
// and the pairs are not compared or checked here.
std::vector<std::vector<std::pair<std::uint64_t, std::uint64_t>>>
to_windows(PyObject* object, Reservations& reservations) {
    return to_sequence(object, reservations, [&](PyObject* windows) {
        return to_sequence(windows, reservations, to_pair);
    });
}

}  // namespace ambling_heron
