#pragma once

#include "PricingState.h"
#include "ServiceActivity.h"
#include "TerminalConfiguration.h"
#include "UnknownBarcodes.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <chrono>
#include <vector>

namespace precivox {

// The console's JSON, as the HTTP contract spells it: texts in UTF-8 (those of the
// database and the terminals are Latin-1), times in RFC 3339, UTC, with milliseconds.

QJsonValue timeJson(std::chrono::system_clock::time_point at);
QJsonObject feedScanJson(const FeedScan& scan);
// A terminal's last scan in the terminal list: when, what, and the answer.
QJsonObject lastScanJson(const FeedScan& scan);
QJsonArray unknownBarcodesJson(const std::vector<UnknownBarcodes::Entry>& entries);
// One field of the console's CSV files, quoted, in UTF-8. One that starts as a formula would
// (=, +, -, @, a tab or a CR) is led by an apostrophe, so that a spreadsheet shows it as text.
QByteArray csvField(const QString& value);
QByteArray unknownBarcodesCsv(const std::vector<UnknownBarcodes::Entry>& entries);
QJsonObject configurationJson(const ReceivedConfiguration& received);
// The table in force: its id (null before the first scan looked the default up), its
// description when the operator chose it, and whether they did.
QJsonObject discountTableJson(const PricingState& pricing);
// A configuration to send. Raises HttpError 400 naming the field that is missing, holds a
// text of more than 21 characters or a character beyond Latin-1, or a display time outside
// 0..255.
TerminalConfiguration configurationFromJson(const QJsonObject& object);

} // namespace precivox
