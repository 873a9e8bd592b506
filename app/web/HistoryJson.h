#pragma once

#include "HistoryRecords.h"
#include "UnknownBarcodes.h"

#include <QByteArray>
#include <QJsonArray>
#include <vector>

namespace precivox {

// The history's answers as the HTTP contract spells them, like the rest of the console's
// (ConsoleJson.h): texts in UTF-8, times in RFC 3339, UTC, with milliseconds.

QJsonArray hourlyScansJson(const std::vector<HourlyScans>& hours);
QJsonArray terminalHistoryJson(const std::vector<TerminalHistory>& terminals);
// The scans' CSV: its header line, then a line per scan.
QByteArray historyScansCsvHeader();
QByteArray historyScanCsvLine(const HistoryScan& scan);
// The unknown barcodes the history counted, as the console lists those since start.
std::vector<UnknownBarcodes::Entry> unknownBarcodeEntries(std::vector<UnknownBarcode> rows);

} // namespace precivox
