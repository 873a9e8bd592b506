/*
 * Tests ResultSet, which stores cells row by row with null kept apart from empty, first filled by
 * hand through appendValue and appendNull, then by the server through Connection::execute and
 * Query. A row counts only once each of its columns is filled, cells are read by row and column
 * with out_of_range past either end, and a cell is a view whose bytes stay in place when the set
 * is moved.
 */
#include "ResultSet.h"

#include "DatabaseTest.h"
#include "Query.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace precivox {
namespace {

using namespace std::string_literals;

using Expected = std::optional<std::string>;

// Flattens the set row by row into optionals, null becoming nullopt, so a whole set compares to
// one expected vector.
std::vector<Expected> cellsOf(const ResultSet& rows) {
    std::vector<Expected> cells;
    for (size_t row = 0; row < rows.rowCount(); ++row)
        for (size_t column = 0; column < rows.columnCount(); ++column)
            if (auto cell = rows.cell(row, column))
                cells.emplace_back(*cell);
            else
                cells.emplace_back(std::nullopt);
    return cells;
}

TEST(ResultSet, KeepsEachCellAsFilledAcrossAMove) {
    // Nulls first, last and next to empty values: a value's start is the previous end.
    const std::vector<Expected> filled{std::nullopt, ""s,    "\0"s,        std::nullopt,
                                       "A\0B\0"s,    "abc"s, std::nullopt, ""s};
    ResultSet rows({{"a", ColumnKind::text}, {"b", ColumnKind::integer}});
    // Two rows are reserved for a set that grows to four, so the appends run past the reservation.
    rows.reserveRows(2);
    for (const Expected& cell : filled)
        cell ? rows.appendValue(*cell) : rows.appendNull();
    const ResultSet::Cell before = rows.cell(2, 0);

    const ResultSet moved = std::move(rows);
    EXPECT_EQ(moved.rowCount(), 4u);
    EXPECT_EQ(cellsOf(moved), filled);
    EXPECT_EQ(before, moved.cell(2, 0)) << "views outlive a move";
    // The same data pointer after the move shows the cell's bytes did not move.
    EXPECT_EQ(before->data(), moved.cell(2, 0)->data());
    // Row 4 and column 2 are each one past the last valid index.
    EXPECT_THROW(moved.cell(4, 0), std::out_of_range);
    EXPECT_THROW(moved.cell(0, 2), std::out_of_range);
}

TEST(ResultSet, CountsOnlyWholeRows) {
    ResultSet rows({{"a", ColumnKind::text}, {"b", ColumnKind::text}});
    // One value in a two-column set is half a row: the count stays 0 and even cell(0, 0) throws.
    rows.appendValue("x");
    EXPECT_EQ(rows.rowCount(), 0u);
    EXPECT_THROW(rows.cell(0, 0), std::out_of_range);
    // A default-constructed set has no rows.
    EXPECT_EQ(ResultSet().rowCount(), 0u);
}

class ServerResult : public DatabaseTest {};

TEST_F(ServerResult, KeepsNullsEmptyTextsAndZeroBytesApart) {
    const struct {
        const char* expression;
        Expected value;
    } cases[] = {
        {"null", std::nullopt},
        {"''", ""s},
        {"x'00'", "\0"s},
        {"null", std::nullopt},
        {"x'41004200'", "A\0B\0"s},
        {"x'FF0A0D'", "\xFF\n\r"s},
        {"repeat('z', 70000)", std::string(70000, 'z')},
        {"''", ""s},
        {"null", std::nullopt},
    };
    // Joins the expressions with commas into one select list.
    std::string row;
    for (const auto& c : cases)
        row += (row.empty() ? "" : ", ") + std::string(c.expression);
    // The same row twice: the second starts where the first ends.
    const ResultSet rows = connection.execute("select " + row + " union all select " + row);
    ASSERT_EQ(rows.rowCount(), 2u);
    for (size_t r = 0; r < rows.rowCount(); ++r)
        for (size_t i = 0; i < std::size(cases); ++i) {
            const ResultSet::Cell cell = rows.cell(r, i);
            // A Cell compares directly with an optional string; the failure message reports a size
            // instead of bytes that may hold zeros or run to 70000.
            EXPECT_TRUE(cell == cases[i].value)
                << cases[i].expression << " in row " << r << ": "
                << (cell ? std::to_string(cell->size()) + " bytes" : "null");
        }
}

TEST_F(ServerResult, HoldsManyRows) {
    constexpr int kRows = 100000;
    // Every seventh row has a null second column, the others the byte seq % 256 repeated seq % 5
    // times; for example seq 12 gives byte 12 twice and seq 14 gives null.
    const ResultSet rows =
        connection.execute("select seq, if(seq % 7 = 0, null, repeat(char(seq % 256), seq % 5))"
                           " from seq_1_to_" +
                           std::to_string(kRows));
    ASSERT_EQ(rows.rowCount(), size_t{kRows});
    for (int seq = 1; seq <= kRows; ++seq) {
        const size_t row = seq - 1;
        ASSERT_EQ(rows.cell(row, 0), std::to_string(seq));
        const Expected value =
            seq % 7 == 0 ? std::nullopt : Expected(std::string(seq % 5, char(seq % 256)));
        ASSERT_EQ(rows.cell(row, 1), value) << "row " << seq;
    }
}

TEST_F(ServerResult, AReopenedQueryHoldsOnlyItsNewRows) {
    Query query(connection);
    // The :last parameter is parsed from the text and then set through its index 0 before each
    // open.
    query.setSql("select seq, repeat('x', seq % 50) from seq_1_to_20000 where seq <= :last");
    // Alternating 20000 with small limits makes each reopen shrink or grow the result, so rows
    // left from the previous open would show as a wrong count or last id.
    for (int last : {20000, 3, 20000, 1}) {
        query.params()[0].value = last;
        query.open();
        ASSERT_EQ(query.recordCount(), size_t(last)) << last;
        std::vector<int> seen;
        for (query.first(); !query.eof(); query.next())
            seen.push_back(query.field(0).asInteger());
        EXPECT_EQ(seen.back(), last);
        EXPECT_EQ(seen.size(), size_t(last));
        // Past the end the fields still read the last row, whose text is last % 50 x's; for 20000
        // that is 0, an empty text.
        EXPECT_EQ(query.field(1).asString(), std::string(last % 50, 'x')) << last;
    }
}

} // namespace
} // namespace precivox
