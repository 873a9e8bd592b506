#pragma once

#include "HistoryRecords.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace precivox {

class SqliteDatabase;

// The history's file in the state folder.
constexpr const char* kHistoryFileName = "history.sqlite3";

// The tables and indexes, made when missing.
void createHistorySchema(SqliteDatabase& database);

// Times are kept as milliseconds since 1970-01-01 UTC.
std::int64_t millisecondsOf(UtcTime time);
UtcTime timeOf(std::int64_t milliseconds);

// Answers and paths as the file holds them: the console's words.
std::string_view answerText(HistoryScan::Answer answer);
HistoryScan::Answer answerOf(std::string_view text);
std::optional<std::string_view> pathText(HistoryScan::Path path);
HistoryScan::Path pathOf(std::optional<std::string_view> text);

} // namespace precivox
