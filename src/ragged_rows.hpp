#pragma once

#include "error.hpp"
#include "large_pages.hpp"

#include <cstddef>
#include <initializer_list>
#include <span>
#include <vector>

namespace ambling_heron {

// Rows of any lengths, one after another in one block: row a is values[starts[a] ..
// starts[a + 1]). One allocation for a whole matrix, in large pages from 2 MiB on, where a
// vector a row takes one each and a page fault per 4 KiB of it on its first write. Memory:
// the entries plus one offset a row.
template <class T>
struct RaggedRows {
    std::vector<T, LargePages<T>> values;
    std::vector<std::size_t> starts = {0};  // row_count() + 1 offsets, never empty

    RaggedRows() = default;
    // Copies of rows made as vectors, as tests and benchmarks write them.
    RaggedRows(const std::vector<std::vector<T>>& rows) {  // NOLINT(google-explicit-constructor)
        for (const auto& row : rows) {
            append(row.data(), row.size());
        }
    }
    RaggedRows(std::initializer_list<std::vector<T>> rows) {
        for (const auto& row : rows) {
            append(row.data(), row.size());
        }
    }
    // `count` copies of one row.
    RaggedRows(std::size_t count, const std::vector<T>& row) {
        values.reserve(count * row.size());
        for (std::size_t k = 0; k < count; ++k) {
            append(row.data(), row.size());
        }
    }

    std::size_t size() const { return starts.size() - 1; }  // the number of rows
    bool empty() const { return size() == 0; }
    std::size_t row_size(std::size_t row) const { return starts[row + 1] - starts[row]; }

    // Row `row`'s first entry; unchecked, as a vector's [] is.
    const T* operator[](std::size_t row) const { return values.data() + starts[row]; }
    T* operator[](std::size_t row) { return values.data() + starts[row]; }

    std::span<const T> row(std::size_t row) const { return {(*this)[row], row_size(row)}; }
    std::span<T> row(std::size_t row) { return {(*this)[row], row_size(row)}; }

    // The row index is checked first, then the entry, each with the message of at() on a vector
    // of that length.
    const T& at(std::size_t row, std::size_t entry) const {
        if (row >= size()) {
            fail_index(size(), row);
        }
        if (entry >= row_size(row)) {
            fail_index(row_size(row), entry);
        }
        return values[starts[row] + entry];
    }

    // Ends the last row: the entries appended since the one before are its own.
    void end_row() { starts.push_back(values.size()); }
    void append(const T* row, std::size_t count) {
        values.insert(values.end(), row, row + count);
        end_row();
    }
};

}  // namespace ambling_heron
