/*
 * Checks how the web console turns activity into JSON and CSV. Times are written as RFC 3339, and
 * Latin-1 bytes from terminals and the database become UTF-8. The CSV fields are quoted so a
 * spreadsheet never reads one as a formula. Also covered: the unknown-barcode listing, the refusal
 * of a configuration to send with a wrong field, and the discount table in force.
 */
#include "ConsoleJson.h"

#include "WebRequest.h"

#include <QJsonDocument>
#include <gmock/gmock.h>

namespace precivox {
namespace {

using namespace std::chrono;
using ::testing::StartsWith;

// The 42 ms are there so the milliseconds show in every time written.
const system_clock::time_point kAt = sys_days{year{2024} / 3 / 5} + 14h + 7min + 9s + 42ms;

// Serializes an array or an object with no whitespace.
std::string compact(const QJsonValue& value) {
    const QJsonDocument document =
        value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    return document.toJson(QJsonDocument::Compact).toStdString();
}

// The JSON as the contract writes it, spelled as compact() spells it.
std::string expected(const std::string& json) {
    // The literal and the result both go through QJsonDocument, so spacing and key order in the
    // literals do not matter.
    return QJsonDocument::fromJson(QByteArray::fromStdString(json))
        .toJson(QJsonDocument::Compact)
        .toStdString();
}

TEST(ConsoleJson, TimesAreRfc3339InUtcWithMilliseconds) {
    EXPECT_EQ(timeJson(kAt).toString(), "2024-03-05T14:07:09.042Z");
    // Whole seconds are still written with ".000".
    EXPECT_EQ(timeJson(kAt - 42ms).toString(), "2024-03-05T14:07:09.000Z");
}

TEST(ConsoleJson, AFeedScanShowsWhatEachAnswerHas) {
    FeedScan scan;
    scan.at = kAt;
    scan.terminal = 5;
    scan.barcode = "78\xC9";               // Latin-1, as the terminal sent it
    scan.description = "P\xC3O DE QUEIJO"; // Latin-1
    scan.price = "4,50";
    scan.path = "rule";
    scan.explanation = "tier 2 of ÁGUA"; // UTF-8
    // 1500 µs comes out as a fractional wait_ms of 1.5.
    scan.wait = 1500us;
    scan.service = 2ms;
    const struct {
        FeedScan::Answer answer;
        std::optional<std::string> path;
        std::string explanation;
        std::optional<steady_clock::duration> service;
        const char* json;
    } cases[] = {
        {FeedScan::Answer::price, "rule", scan.explanation, 2ms,
         R"({"at": "2024-03-05T14:07:09.042Z", "terminal": 5, "barcode": "78É",
             "answer": "PRICE", "description": "PÃO DE QUEIJO", "price": "4,50",
             "path": "rule", "explanation": "tier 2 of ÁGUA", "wait_ms": 1.5,
             "service_ms": 2})"},
        {FeedScan::Answer::notFound, "plain", "", 2ms,
         R"({"at": "2024-03-05T14:07:09.042Z", "terminal": 5, "barcode": "78É",
             "answer": "NOTFOUND", "description": null, "price": null, "path": "plain",
             "explanation": null, "wait_ms": 1.5, "service_ms": 2})"},
        {FeedScan::Answer::error, std::nullopt, "Lost connection to server", std::nullopt,
         R"({"at": "2024-03-05T14:07:09.042Z", "terminal": 5, "barcode": "78É",
             "answer": "ERROR", "description": null, "price": null, "path": null,
             "explanation": "Lost connection to server", "wait_ms": 1.5,
             "service_ms": null})"},
    };
    for (const auto& c : cases) {
        // Each case copies the full scan and changes only the answer, path, explanation and
        // service. Only a price keeps its description and price; an empty explanation becomes
        // null; and an error has no path and no service.
        FeedScan answered = scan;
        answered.answer = c.answer;
        answered.path = c.path;
        answered.explanation = c.explanation;
        answered.service = c.service;
        EXPECT_EQ(compact(feedScanJson(answered)), expected(c.json));
    }

    // A dropped scan has no wait or service, so wait_ms and service_ms are null along with every
    // field that belongs to an answer.
    FeedScan dropped;
    dropped.at = kAt;
    dropped.terminal = 7;
    dropped.barcode = "123";
    dropped.answer = FeedScan::Answer::dropped;
    EXPECT_EQ(compact(feedScanJson(dropped)),
              expected(R"({"at": "2024-03-05T14:07:09.042Z", "terminal": 7, "barcode": "123",
                          "answer": "DROPPED", "description": null, "price": null,
                          "path": null, "explanation": null, "wait_ms": null,
                          "service_ms": null})"));
}

TEST(ConsoleJson, UnknownBarcodesSayCutOnlyOfThoseCut) {
    // Each entry is barcode, cut, count, terminals, first seen, last seen; only the second is cut.
    const std::vector<UnknownBarcodes::Entry> entries{
        {"78\xC9", false, 3, {6, 5}, kAt, kAt + 1min},
        {std::string(64, '7'), true, 2, {5}, kAt, kAt},
    };
    // The "cut" key appears only on the cut entry, and the Latin-1 barcode comes out as UTF-8.
    EXPECT_EQ(compact(unknownBarcodesJson(entries)),
              expected(R"([{"barcode": "78É", "count": 3, "terminals": [6, 5],
                           "first_seen": "2024-03-05T14:07:09.042Z",
                           "last_seen": "2024-03-05T14:08:09.042Z"},
                          {"barcode": ")" +
                       std::string(64, '7') + R"(", "count": 2,
                           "terminals": [5], "first_seen": "2024-03-05T14:07:09.042Z",
                           "last_seen": "2024-03-05T14:07:09.042Z", "cut": true}])"));
}

// Every CSV the console gives goes through csvField: a barcode keeps every byte a terminal
// sent after "SCAN ", tabs and CRs among them.
TEST(ConsoleJson, CsvFieldsAreQuotedAndNoneStartsAFormula) {
    // A leading =, +, - or @, even after a leading tab or CR, gets an apostrophe in front. Double
    // quotes are doubled, a sign not at the start is left alone, and an empty value gives an empty
    // quoted field.
    const struct {
        const char* value;
        const char* field;
    } cases[] = {
        {"7891317202644", R"("7891317202644")"},
        {"=1+1", R"("'=1+1")"},
        {"+1", R"("'+1")"},
        {"-2", R"("'-2")"},
        {"@A1", R"("'@A1")"},
        {"\t=1+1", "\"'\t=1+1\""},
        {"\r=1+1", "\"'\r=1+1\""},
        {R"(12"34)", R"("12""34")"},
        {R"(=HYPERLINK("x"))", R"x("'=HYPERLINK(""x"")")x"},
        {"1-2=3", R"("1-2=3")"},
        {"", R"("")"},
    };
    // Values are read as UTF-8; every case here is ASCII apart from the tab and CR bytes.
    for (const auto& c : cases)
        EXPECT_EQ(csvField(QString::fromUtf8(c.value)).toStdString(), c.field) << c.value;
}

TEST(ConsoleJson, TheUnknownBarcodesCsvHasAHeaderAndALinePerBarcode) {
    const std::vector<UnknownBarcodes::Entry> entries{
        {"=1+1", false, 3, {6, 5}, kAt, kAt + 1min},
        {"78\xC9", true, 1, {5}, kAt, kAt},
    };
    // A CRLF after every line. The barcode goes through csvField (apostrophe, quotes, Latin-1 É as
    // UTF-8 bytes C3 89), the terminals are joined by spaces and quoted, the times and count are
    // left bare, and cut is written as false or true.
    EXPECT_EQ(unknownBarcodesCsv(entries).toStdString(),
              "barcode,count,terminals,first_seen,last_seen,cut\r\n"
              "\"'=1+1\",3,\"6 5\",2024-03-05T14:07:09.042Z,2024-03-05T14:08:09.042Z,false\r\n"
              "\"78\xC3\x89\",1,\"5\",2024-03-05T14:07:09.042Z,2024-03-05T14:07:09.042Z,true\r\n");
}

// The configuration the console sends, with one field changed or left out.
QJsonObject configurationBody(const char* changed, const char* removed) {
    // A body every field of which is taken; the fourth text holds a non-ASCII letter.
    QJsonObject body = QJsonDocument::fromJson(R"({"server": "10.0.0.1", "client": "10.0.0.50",
        "mask": "255.255.255.0", "texts": ["OFERTA", "DO", "DIA", "AÇOUGUE"],
        "display_time": 15})")
                           .object();
    // The fields of changed overwrite the base ones before removed, if any, is taken out.
    const QJsonObject change = QJsonDocument::fromJson(changed).object();
    for (auto field = change.begin(); field != change.end(); ++field)
        body[field.key()] = field.value();
    if (removed)
        body.remove(removed);
    return body;
}

TEST(ConsoleJson, AConfigurationToSendIsRefusedNamingItsWrongField) {
    // The cases show the limits: 21 characters for client is taken and 22 refused, and "ÿ" is
    // taken where "€" is refused. A non-string text or only three texts count as missing.
    // display_time must be a whole number from 0 to 255, given as a number.
    const struct {
        const char* changed;
        const char* removed;
        const char* refused; // the field named, or nothing: taken
    } cases[] = {
        {"{}", nullptr, nullptr},
        {R"({"client": "123456789012345678901"})", nullptr, nullptr},
        {R"({"client": "1234567890123456789012"})", nullptr, "client: more than 21"},
        {R"({"texts": ["ÿ", "", "", ""]})", nullptr, nullptr},
        {R"({"texts": ["€", "", "", ""]})", nullptr, "texts[0]: a character"},
        {R"({"texts": ["", "", 7, ""]})", nullptr, "texts[2]: missing"},
        {R"({"texts": ["", "", ""]})", nullptr, "texts: missing"},
        {R"({"server": 10})", nullptr, "server: missing"},
        {"{}", "mask", "mask: missing"},
        {R"({"display_time": 0})", nullptr, nullptr},
        {R"({"display_time": 255})", nullptr, nullptr},
        {R"({"display_time": 256})", nullptr, "display_time:"},
        {R"({"display_time": -1})", nullptr, "display_time:"},
        {R"({"display_time": 1.5})", nullptr, "display_time:"},
        {R"({"display_time": "15"})", nullptr, "display_time:"},
        {"{}", "display_time", "display_time:"},
    };
    for (const auto& c : cases) {
        const QJsonObject body = configurationBody(c.changed, c.removed);
        try {
            // A body that is taken must be a case expecting no refusal; a refused one must be a
            // Bad Request whose message starts with the field named.
            configurationFromJson(body);
            EXPECT_EQ(c.refused, nullptr) << c.changed << " was taken";
        } catch (const HttpError& refused) {
            EXPECT_EQ(refused.status(), HttpStatus::BadRequest);
            ASSERT_NE(c.refused, nullptr) << c.changed << ": " << refused.what();
            EXPECT_THAT(refused.what(), StartsWith(c.refused)) << c.changed;
        }
    }
}

TEST(ConsoleJson, AConfigurationReadsBackAsItIsSent) {
    // The texts come back as UTF-8 bytes.
    const TerminalConfiguration sent = configurationFromJson(configurationBody("{}", nullptr));
    EXPECT_EQ(sent.texts[3], "A\xC3\x87OUGUE") << "UTF-8";
    EXPECT_EQ(sent.displayTime, 15);
    // The reply adds received_at from the given time; without it, the reply equals the body that
    // was sent.
    const QJsonObject reply = configurationJson({sent, kAt});
    EXPECT_EQ(reply["received_at"], "2024-03-05T14:07:09.042Z");
    QJsonObject resent = reply;
    resent.remove("received_at");
    EXPECT_EQ(compact(resent), compact(configurationBody("{}", nullptr)));
}

TEST(ConsoleJson, TheDiscountTableInForceSaysWhetherTheOperatorChoseIt) {
    // A new pricing state has no table id until a branch default has been looked up.
    PricingState pricing;
    EXPECT_EQ(compact(discountTableJson(pricing)),
              expected(R"({"id": null, "description": null, "chosen": false})"))
        << "before the first scan looked the default up";
    // The branch default shows its id with no description and as not chosen.
    pricing.rememberBranchDefault(1);
    EXPECT_EQ(compact(discountTableJson(pricing)),
              expected(R"({"id": 1, "description": null, "chosen": false})"));
    // A table the operator chose shows its Latin-1 description as UTF-8 and is marked chosen.
    pricing.chooseTable(6, "FUNCION\xC1RIOS");
    EXPECT_EQ(compact(discountTableJson(pricing)),
              expected(R"({"id": 6, "description": "FUNCIONÁRIOS", "chosen": true})"));
    // Going back to the branch default clears the id to null rather than restoring 1.
    pricing.backToBranchDefault();
    EXPECT_EQ(compact(discountTableJson(pricing)),
              expected(R"({"id": null, "description": null, "chosen": false})"));
}

} // namespace
} // namespace precivox
