/*
 * Converts between the console's JSON and CSV and the program's own types. Scans, unknown
 * barcodes, received terminal configurations and the discount table in force go out as JSON
 * objects or CSV rows. A posted configuration comes in through configurationFromJson, which checks
 * each field and raises 400 on the first bad one. Text held as Latin-1 is converted to UTF-8 on
 * the way out. Incoming text is limited to what fits a terminal field and to characters up to
 * U+00FF.
 */
#include "ConsoleJson.h"

#include "Latin1.h"
#include "WebRequest.h"

#include <QDateTime>
#include <QStringList>

namespace precivox {

namespace {

// One place of the terminal's field is not available to text: with a field of N, at most N-1
// characters pass.
constexpr int kTextCharacters = kTerminalTextField - 1;

QString text(const std::string& latin1) {
    return QString::fromStdString(latin1ToUtf8(latin1));
}

const char* answerName(FeedScan::Answer answer) {
    // error, and any value outside the four named ones, comes out as ERROR.
    switch (answer) {
    case FeedScan::Answer::price:
        return "PRICE";
    case FeedScan::Answer::notFound:
        return "NOTFOUND";
    case FeedScan::Answer::dropped:
        return "DROPPED";
    case FeedScan::Answer::error:
        break;
    }
    return "ERROR";
}

QJsonValue milliseconds(const std::optional<std::chrono::steady_clock::duration>& duration) {
    if (!duration)
        return QJsonValue::Null;
    // Fractional milliseconds: a duration of 1500 microseconds gives 1.5. No duration gives JSON
    // null.
    return std::chrono::duration<double, std::milli>(*duration).count();
}

QJsonValue textOrNull(bool present, const std::string& latin1) {
    return present ? QJsonValue(text(latin1)) : QJsonValue(QJsonValue::Null);
}

// Raises 400 when the member is not a string, is longer than kTextCharacters UTF-16 units, or
// holds a character above U+00FF. For example, é (U+00E9) passes and € (U+20AC) is refused.
QString textField(const QJsonObject& object, const char* name) {
    const QJsonValue value = object.value(name);
    if (!value.isString())
        throw HttpError(HttpStatus::BadRequest, std::string(name) + ": missing, or not a text");
    const QString field = value.toString();
    if (field.size() > kTextCharacters)
        throw HttpError(HttpStatus::BadRequest, std::string(name) + ": more than " +
                                                    std::to_string(kTextCharacters) +
                                                    " characters");
    for (const QChar c : field)
        if (c.unicode() > 0xFF)
            throw HttpError(HttpStatus::BadRequest,
                            std::string(name) + ": a character the terminal cannot show");
    return field;
}

} // namespace

// A spreadsheet would run a field that starts like a formula: a barcode is no formula.
QByteArray csvField(const QString& value) {
    QString field = value;
    // A field starting with =, +, -, @, tab or CR gets a leading apostrophe, so =1+2 is written as
    // '=1+2. Quotes are then doubled: a"b becomes "a""b".
    if (!field.isEmpty() && QStringLiteral("=+-@\t\r").contains(field.front()))
        field.prepend('\'');
    return '"' + field.replace('"', "\"\"").toUtf8() + '"';
}

QJsonValue timeJson(std::chrono::system_clock::time_point at) {
    // duration_cast truncates, so the time is given in UTC to whole milliseconds.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch());
    return QDateTime::fromMSecsSinceEpoch(ms.count(), Qt::UTC).toString(Qt::ISODateWithMs);
}

QJsonObject feedScanJson(const FeedScan& scan) {
    const bool priced = scan.answer == FeedScan::Answer::price;
    // terminal is null for kNoTerminal, description and price are null unless the answer is a
    // price, path is null when absent, and explanation is null when empty.
    return {{"at", timeJson(scan.at)},
            {"terminal", scan.terminal == kNoTerminal ? QJsonValue() : QJsonValue(scan.terminal)},
            {"barcode", text(scan.barcode)},
            {"answer", answerName(scan.answer)},
            {"description", textOrNull(priced, scan.description)},
            {"price", textOrNull(priced, scan.price)},
            {"path", scan.path ? QJsonValue(QString::fromStdString(*scan.path)) : QJsonValue()},
            {"explanation", scan.explanation.empty()
                                ? QJsonValue(QJsonValue::Null)
                                : QJsonValue(QString::fromStdString(scan.explanation))},
            {"wait_ms", milliseconds(scan.wait)},
            {"service_ms", milliseconds(scan.service)}};
}

QJsonObject lastScanJson(const FeedScan& scan) {
    return {{"at", timeJson(scan.at)},
            {"barcode", text(scan.barcode)},
            {"answer", answerName(scan.answer)}};
}

QJsonArray unknownBarcodesJson(const std::vector<UnknownBarcodes::Entry>& entries) {
    QJsonArray list;
    for (const auto& entry : entries) {
        QJsonArray terminals;
        for (int32_t terminal : entry.terminals)
            terminals.append(terminal);
        // The cut key is present only when true and left out otherwise.
        QJsonObject row{{"barcode", text(entry.barcode)},
                        {"count", static_cast<qint64>(entry.count)},
                        {"terminals", terminals},
                        {"first_seen", timeJson(entry.firstSeen)},
                        {"last_seen", timeJson(entry.lastSeen)}};
        if (entry.cut)
            row.insert("cut", true);
        list.append(row);
    }
    return list;
}

QByteArray unknownBarcodesCsv(const std::vector<UnknownBarcodes::Entry>& entries) {
    // Columns follow the header's order and rows end in CRLF. Terminals share one quoted field,
    // separated by spaces. Count and times are written unquoted, and cut is always true or false.
    QByteArray csv = "barcode,count,terminals,first_seen,last_seen,cut\r\n";
    for (const auto& entry : entries) {
        QStringList terminals;
        for (int32_t terminal : entry.terminals)
            terminals.append(QString::number(terminal));
        csv += csvField(text(entry.barcode)) + ',' + QByteArray::number(entry.count) + ',' +
               csvField(terminals.join(' ')) + ',' + timeJson(entry.firstSeen).toString().toUtf8() +
               ',' + timeJson(entry.lastSeen).toString().toUtf8() + ',' +
               (entry.cut ? "true" : "false") + "\r\n";
    }
    return csv;
}

QJsonObject configurationJson(const ReceivedConfiguration& received) {
    const TerminalConfiguration& c = received.configuration;
    QJsonArray texts;
    for (const auto& each : c.texts)
        texts.append(QString::fromStdString(each));
    // Configuration text is taken with fromStdString, which reads the bytes as UTF-8.
    return {{"server", QString::fromStdString(c.server)},
            {"client", QString::fromStdString(c.client)},
            {"mask", QString::fromStdString(c.mask)},
            {"texts", texts},
            {"display_time", c.displayTime},
            {"received_at", timeJson(received.at)}};
}

QJsonObject discountTableJson(const PricingState& pricing) {
    // A table id of 0 means no table, so id is null. The description is given only for a table the
    // operator chose, so a branch default shows its id with a null description.
    const bool none = pricing.FTabelaDesconto() == 0;
    return {{"id", none ? QJsonValue(QJsonValue::Null) : QJsonValue(pricing.FTabelaDesconto())},
            {"description", textOrNull(pricing.tableChosen(), pricing.chosenDescription())},
            {"chosen", pricing.tableChosen()}};
}

TerminalConfiguration configurationFromJson(const QJsonObject& object) {
    TerminalConfiguration configuration;
    configuration.server = textField(object, "server").toStdString();
    configuration.client = textField(object, "client").toStdString();
    configuration.mask = textField(object, "mask").toStdString();
    const QJsonValue texts = object.value("texts");
    // Exactly four texts; any other count is refused before any of them is checked.
    if (!texts.isArray() || texts.toArray().size() != 4)
        throw HttpError(HttpStatus::BadRequest, "texts: missing, or not a list of 4 texts");
    for (int i = 0; i < 4; ++i) {
        const std::string name = "texts[" + std::to_string(i) + "]";
        // Each element is wrapped in a one-member object, so textField checks it and names it
        // texts[i] in the error.
        configuration.texts[i] =
            textField(QJsonObject{{name.c_str(), texts.toArray().at(i)}}, name.c_str())
                .toStdString();
    }
    const QJsonValue time = object.value("display_time");
    // A non-number reads as -1 and is refused. With whole seconds from 0 to 255 allowed, 10 passes
    // while 10.5 and 256 fail.
    const double seconds = time.toDouble(-1);
    if (!time.isDouble() || seconds < 0 || seconds > 255 || seconds != static_cast<int>(seconds))
        throw HttpError(HttpStatus::BadRequest,
                        "display_time: missing, or not a whole number from 0 to 255");
    // The checks above make this cast exact.
    configuration.displayTime = static_cast<uint8_t>(seconds);
    return configuration;
}

} // namespace precivox
