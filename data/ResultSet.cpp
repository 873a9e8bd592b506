/*
 * Implements the lookups of ResultSet's packed storage. A cell's value runs from the end of the
 * previous cell (0 for the first) to its own end, with the null flag masked off. A null keeps the
 * previous end, so the value of the cell after it still starts in the right place.
 */
#include "ResultSet.h"

#include <algorithm>
#include <stdexcept>

namespace precivox {

namespace {

// ASCII only, whatever locale the program has set.
char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameNameIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

} // namespace

ResultSet::ResultSet(std::vector<Column> columns) : columns_(std::move(columns)) {}

void ResultSet::reserveRows(size_t rows) {
    cellEnds_.reserve(cellEnds_.size() + rows * columns_.size());
}

std::optional<size_t> ResultSet::columnIndex(std::string_view name) const {
    for (size_t i = 0; i < columns_.size(); ++i)
        if (sameNameIgnoringCase(columns_[i].name, name))
            return i;
    return std::nullopt;
}

ResultSet::Cell ResultSet::cell(size_t row, size_t column) const {
    if (row >= rowCount() || column >= columnCount())
        throw std::out_of_range("ResultSet::cell");
    const size_t index = row * columns_.size() + column;
    if (cellEnds_[index] & kNull)
        return std::nullopt;
    // Example: with the values 'ab', null and 'c', the ends are 2, 2|kNull and 3, so the third
    // cell runs from 2 to 3.
    const size_t begin = index == 0 ? 0 : valueEnd(index - 1);
    return std::string_view(values_.data() + begin, valueEnd(index) - begin);
}

size_t ResultSet::heldBytes() const {
    return values_.capacity() + cellEnds_.capacity() * sizeof(uint64_t);
}

} // namespace precivox
