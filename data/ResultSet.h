#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace precivox {

// How a column's values are read: the server sends every value as text.
enum class ColumnKind { integer, real, decimal, dateTime, text };

struct Column {
    std::string name;
    ColumnKind kind = ColumnKind::text;
};

// A whole result in memory: column names and kinds, and rows of nullable raw values.
// The values lie end to end in one byte arena and a cell keeps only where its value ends,
// so a result of a million cells takes a few dozen allocations, not a million.
class ResultSet {
public:
    // A view into the result: valid while the result lives (moved or not) and is not
    // filled further.
    using Cell = std::optional<std::string_view>;

    ResultSet() = default;
    explicit ResultSet(std::vector<Column> columns);

    // Room for the cells of this many more rows; the values' arena grows as it fills.
    void reserveRows(size_t rows);
    // The next cell: the rows are filled one after the other, columnCount() cells each.
    void appendValue(std::string_view value) {
        values_.insert(values_.end(), value.begin(), value.end());
        cellEnds_.push_back(values_.size());
    }
    void appendNull() { cellEnds_.push_back(values_.size() | kNull); }

    size_t columnCount() const { return columns_.size(); }
    size_t rowCount() const { return columns_.empty() ? 0 : cellEnds_.size() / columns_.size(); }
    const Column& column(size_t index) const { return columns_.at(index); }
    // The first column of that name, ignoring case.
    std::optional<size_t> columnIndex(std::string_view name) const;
    // Raises std::out_of_range beyond the rows filled.
    Cell cell(size_t row, size_t column) const;

    // The memory the rows take, for measuring.
    size_t heldBytes() const;

private:
    // Set in a cell's end for a null, whose value is empty.
    static constexpr uint64_t kNull = uint64_t{1} << 63;

    size_t valueEnd(size_t cell) const { return cellEnds_[cell] & ~kNull; }

    std::vector<Column> columns_;
    std::vector<char> values_;
    std::vector<uint64_t> cellEnds_;
};

} // namespace precivox
