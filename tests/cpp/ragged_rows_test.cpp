#include "ragged_rows.hpp"
#include "test_support.hpp"

#include <cstddef>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace ambling_heron {
namespace {

using Rows = std::vector<std::vector<std::uint64_t>>;

// Empty rows first, between and last, and rows longer and shorter than the row count: the
// shapes a vector of rows holds and one block must hold alike.
const Rows shapes[] = {
    {},
    {{}},
    {{7}},
    {{}, {1, 2, 3}, {}, {4}, {5, 6, 7, 8, 9}, {}},
    {{1, 2, 3, 4, 5, 6, 7}, {8}},
};

// The failure of reading rows[row][entry] from a vector of vectors, checked as
// RaggedRows::at checks it: the row first.
std::string vector_failure(const Rows& rows, std::size_t row, std::size_t entry) {
    try {
        (void)at(at(rows, row), entry);
    } catch (const Error& error) {
        return error.what();
    }
    return "";
}

class RaggedRowsShapes : public ::testing::TestWithParam<Rows> {};

TEST_P(RaggedRowsShapes, HoldEachRowAsTheVectorDoes) {
    const Rows& rows = GetParam();
    const RaggedRows<std::uint64_t> block(rows);
    ASSERT_EQ(block.size(), rows.size());
    for (std::size_t a = 0; a < rows.size(); ++a) {
        ASSERT_EQ(block.row_size(a), rows[a].size()) << "row " << a;
        const auto row = block.row(a);
        EXPECT_EQ(std::vector<std::uint64_t>(row.begin(), row.end()), rows[a]) << "row " << a;
    }
}

TEST_P(RaggedRowsShapes, ReadOrFailAsTheVectorDoes) {
    const Rows& rows = GetParam();
    const RaggedRows<std::uint64_t> block(rows);
    // Every row and one past the last, every entry and two past the longest row.
    for (std::size_t a = 0; a <= rows.size(); ++a) {
        for (std::size_t b = 0; b < 10; ++b) {
            const std::string failure = vector_failure(rows, a, b);
            if (failure.empty()) {
                EXPECT_EQ(block.at(a, b), rows[a][b]);
            } else {
                EXPECT_THROW_MSG((void)block.at(a, b), failure);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, RaggedRowsShapes, ::testing::ValuesIn(shapes));

}  // namespace
}  // namespace ambling_heron
