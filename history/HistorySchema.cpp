/*
 * Creates the history file's tables once, and converts between stored and in-memory values. Times
 * are stored as milliseconds since the epoch, and answers and paths as the fixed texts the
 * schema's CHECK constraints accept. The schema script runs as one transaction that sets
 * user_version to 1 last, so a nonzero version means the tables exist.
 */
#include "HistorySchema.h"

#include "Sqlite.h"

namespace precivox {

namespace {

// Latin-1 texts are BLOBs: SQLite takes TEXT to be UTF-8, and its functions may misread
// other bytes.
constexpr const char* kSchema = R"sql(
BEGIN;
CREATE TABLE IF NOT EXISTS scans (
    at INTEGER NOT NULL,
    terminal INTEGER,
    address TEXT NOT NULL,
    barcode BLOB NOT NULL,
    barcode_cut INTEGER NOT NULL,
    answer TEXT NOT NULL CHECK (answer IN ('PRICE', 'NOTFOUND', 'ERROR', 'DROPPED')),
    description BLOB NOT NULL,
    price BLOB NOT NULL,
    path TEXT CHECK (path IN ('plain', 'rule')),
    wait_ms INTEGER,
    service_ms INTEGER
);
CREATE INDEX IF NOT EXISTS scans_by_time ON scans (at);
CREATE INDEX IF NOT EXISTS unknown_barcodes ON scans (barcode, at, barcode_cut, terminal)
    WHERE answer = 'NOTFOUND';

CREATE TABLE IF NOT EXISTS connections (
    number INTEGER NOT NULL,
    address TEXT NOT NULL,
    registered_at INTEGER NOT NULL,
    left_at INTEGER
);
CREATE INDEX IF NOT EXISTS connections_by_time ON connections (registered_at);
CREATE INDEX IF NOT EXISTS open_connections ON connections (number) WHERE left_at IS NULL;

CREATE TABLE IF NOT EXISTS heartbeat (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    at INTEGER NOT NULL
);
PRAGMA user_version = 1;
COMMIT;
)sql";

int versionOf(SqliteDatabase& database) {
    SqliteStatement version(database, "PRAGMA user_version");
    return version.step() ? static_cast<int>(version.integer(0)) : 0;
}

} // namespace

void createHistorySchema(SqliteDatabase& database) {
    // A file made already is left unwritten until its first rows: a damaged one is then
    // moved aside as it was found.
    if (versionOf(database) == 0)
        database.execute(kSchema);
}

std::int64_t millisecondsOf(UtcTime time) {
    // duration_cast truncates toward zero: a time 1.9 ms past the epoch is stored as 1.
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

UtcTime timeOf(std::int64_t milliseconds) {
    return UtcTime(std::chrono::milliseconds(milliseconds));
}

// An out-of-range value also comes back as ERROR.
std::string_view answerText(HistoryScan::Answer answer) {
    switch (answer) {
    case HistoryScan::Answer::price:
        return "PRICE";
    case HistoryScan::Answer::notFound:
        return "NOTFOUND";
    case HistoryScan::Answer::dropped:
        return "DROPPED";
    case HistoryScan::Answer::error:
        break;
    }
    return "ERROR";
}

// Tries only the three non-error answers; any other text, ERROR included, reads as error.
HistoryScan::Answer answerOf(std::string_view text) {
    for (auto answer :
         {HistoryScan::Answer::price, HistoryScan::Answer::notFound, HistoryScan::Answer::dropped})
        if (text == answerText(answer))
            return answer;
    return HistoryScan::Answer::error;
}

// Path::none has no text, matching the column's NULL, which the schema allows.
std::optional<std::string_view> pathText(HistoryScan::Path path) {
    switch (path) {
    case HistoryScan::Path::plain:
        return "plain";
    case HistoryScan::Path::rule:
        return "rule";
    case HistoryScan::Path::none:
        break;
    }
    return std::nullopt;
}

// Comparing nullopt with a string is false, so a missing text reads as none, as does any unknown
// text.
HistoryScan::Path pathOf(std::optional<std::string_view> text) {
    if (text == "plain")
        return HistoryScan::Path::plain;
    if (text == "rule")
        return HistoryScan::Path::rule;
    return HistoryScan::Path::none;
}

} // namespace precivox
