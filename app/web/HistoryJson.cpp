/*
 * Converts history records into the console's JSON arrays and CSV lines. Texts stored in Latin-1
 * pass through text() to become UTF-8. Times use the same timeJson as the rest of the console.
 * Unsigned counters are cast to qint64. The CSV line builder writes its fields in the order of the
 * header.
 */
#include "HistoryJson.h"

#include "ConsoleJson.h"
#include "HistorySchema.h"
#include "Latin1.h"

#include <QJsonObject>
#include <QString>

namespace precivox {

namespace {

// Every text taken from a history record passes through here.
QString text(const std::string& latin1) {
    return QString::fromStdString(latin1ToUtf8(latin1));
}

// QJsonValue takes qint64 but no unsigned 64-bit type, hence the cast.
qint64 count(std::uint64_t value) {
    return static_cast<qint64>(value);
}

QByteArray bytes(std::string_view text) {
    return QByteArray(text.data(), qsizetype(text.size()));
}

// An absent duration leaves the CSV field empty instead of writing 0, so an unknown time stays
// distinct from a zero one.
QByteArray milliseconds(const std::optional<std::chrono::milliseconds>& duration) {
    return duration ? QByteArray::number(static_cast<qint64>(duration->count())) : QByteArray();
}

} // namespace

QJsonArray hourlyScansJson(const std::vector<HourlyScans>& hours) {
    QJsonArray list;
    for (const auto& hour : hours)
        list.append(QJsonObject{{"hour", timeJson(hour.hour)},
                                {"price", count(hour.price)},
                                {"notfound", count(hour.notFound)},
                                {"error", count(hour.error)},
                                {"dropped", count(hour.dropped)}});
    return list;
}

QJsonArray terminalHistoryJson(const std::vector<TerminalHistory>& terminals) {
    QJsonArray list;
    for (const auto& terminal : terminals)
        list.append(
            QJsonObject{{"number", terminal.number},
                        {"address", text(terminal.address)},
                        {"scans", count(terminal.scans)},
                        {"notfound", count(terminal.notFound)},
                        {"connected_seconds", static_cast<qint64>(terminal.connectedSeconds)},
                        {"last_seen", timeJson(terminal.lastSeen)}});
    return list;
}

// Lines end in CRLF, and the column order must match historyScanCsvLine.
QByteArray historyScansCsvHeader() {
    return "at,terminal,address,barcode,answer,description,price,path,wait_ms,service_ms,cut\r\n";
}

// Free texts (address, barcode, description, price) go through csvField to be quoted and guarded
// against formulas. The time, numbers and the answer and path labels are written bare. A scan with
// no terminal and no wait gets empty fields, as in ",,".
QByteArray historyScanCsvLine(const HistoryScan& scan) {
    return timeJson(scan.at).toString().toUtf8() + ',' +
           (scan.terminal ? QByteArray::number(*scan.terminal) : QByteArray()) + ',' +
           csvField(text(scan.address)) + ',' + csvField(text(scan.barcode)) + ',' +
           bytes(answerText(scan.answer)) + ',' + csvField(text(scan.description)) + ',' +
           csvField(text(scan.price)) + ',' + bytes(pathText(scan.path).value_or("")) + ',' +
           milliseconds(scan.wait) + ',' + milliseconds(scan.service) + ',' +
           (scan.barcodeCut ? "true" : "false") + "\r\n";
}

// rows is taken by value so that each barcode and terminal list is moved rather than copied. The
// braces fill Entry's members in their declared order, so this order must follow Entry's.
std::vector<UnknownBarcodes::Entry> unknownBarcodeEntries(std::vector<UnknownBarcode> rows) {
    std::vector<UnknownBarcodes::Entry> entries;
    entries.reserve(rows.size());
    for (auto& row : rows)
        entries.push_back({std::move(row.barcode), row.cut, row.count, std::move(row.terminals),
                           row.firstSeen, row.lastSeen});
    return entries;
}

} // namespace precivox
