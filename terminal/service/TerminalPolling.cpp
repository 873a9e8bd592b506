/*
 * Drives every exchange with the terminal library as a tick run by runTick, which refuses to nest,
 * holds raised boxes until the tick ends and reports what its body threw. Timer1's tick prices one
 * waiting barcode through consultarPreco, then routes one configuration reply to the boxes or the
 * log. Timer2's tick rebuilds the terminal list from a fresh table. Scans answered on arrival and
 * prices asked by address take the same barcode path in their own ticks.
 */
#include "TerminalPolling.h"

#include "ErrorReporting.h"
#include "Errors.h"
#include "Latin1.h"
#include "Log.h"
#include "LogText.h"

#include <array>
#include <cstring>
#include <exception>
#include <memory>

namespace precivox {

namespace {

// Slots beyond this one are never examined: the walk stops after slot 1021.
constexpr int kLastWalkedSlot = 1021;

// The texts came from the terminal as Latin-1: back to it, then quoted and escaped.
std::string describedForLog(const TerminalConfiguration& configuration) {
    std::string line;
    for (const std::string* text :
         {&configuration.server, &configuration.client, &configuration.mask,
          &configuration.texts[0], &configuration.texts[1], &configuration.texts[2],
          &configuration.texts[3]})
        line += quotedForLog(utf8ToLatin1(*text)) + " ";
    return line + std::to_string(configuration.displayTime);
}

// While it lives, the answers are recorded and not sent to any terminal.
class AnswersKept {
public:
    // Sending is turned off in the constructor and back on in the destructor, so it comes back on
    // even when the pricing throws.
    explicit AnswersKept(ScanAnswers& answers) : answers_(answers) { answers_.setSending(false); }
    ~AnswersKept() { answers_.setSending(true); }
    AnswersKept(const AnswersKept&) = delete;
    AnswersKept& operator=(const AnswersKept&) = delete;

private:
    ScanAnswers& answers_;
};

} // namespace

TerminalPolling::TerminalPolling(TerminalLibrary& library, TerminalPanel& panel, TickBoxes& boxes,
                                 ScanAnswers& answers, const ConfigurationTarget& target,
                                 AnswerScan consultarPreco)
    : library_(library), panel_(panel), boxes_(boxes), answers_(answers), target_(target),
      consultarPreco_(std::move(consultarPreco)) {}

void TerminalPolling::Timer1Timer() {
    runTick([this] { takeBarcodeAndConfiguration(); });
}

void TerminalPolling::Timer2Timer() {
    runTick([this] { refreshTerminalList(); });
}

void TerminalPolling::answerWaitingScan() {
    runTick([this] { takeBarcode(); });
}

std::optional<ScanReport>
TerminalPolling::answerAsked(int32_t terminal, uint32_t from, const std::string& barcode,
                             std::chrono::steady_clock::time_point arrived) {
    // Inside a running tick the ask is not priced at all, and the caller gets no report.
    if (tickRunning_)
        return std::nullopt;
    ScanReport report;
    report.terminal = terminal;
    report.barcode = barcode;
    report.askedFrom = from;
    runTick([&] {
        const AnswersKept kept(answers_);
        answerBarcode(report, arrived);
    });
    return report;
}

void TerminalPolling::runTick(const std::function<void()>& body) {
    if (tickRunning_)
        return;
    std::exception_ptr failure;
    // Counted, not returned: the answer ends with an error or the silent abort as often.
    const auto takenBefore = barcodesTaken_;
    // Cleared before the tickEnded handlers run, so tickRunning() is false for them.
    tickRunning_ = true;
    boxes_.tickStarted();
    try {
        body();
    } catch (const SilentAbort&) {
    } catch (...) {
        failure = std::current_exception();
    }
    tickRunning_ = false;
    // A handler learns that a scan was taken when the counter moved during the body, even if that
    // scan's pricing then threw.
    for (const auto& tickEnded : tickEnded_)
        tickEnded(barcodesTaken_ != takenBefore);
    if (failure)
        runReported(boxes_, [&] { std::rethrow_exception(failure); });
    // This comes last, after the handlers and the failure's reporting, so the kept boxes are shown
    // only once both are done.
    boxes_.tickEnded();
}

void TerminalPolling::takeBarcodeAndConfiguration() {
    takeBarcode();
    takeConfiguration();
}

void TerminalPolling::takeBarcode() {
    int32_t terminal = 0, unused = 0, length = 0;
    const uint8_t* buffer = nullptr;
    // No barcode, or a null buffer, ends the step without counting anything.
    if (!library_.bReceiveBarcode(terminal, unused, buffer, length) || !buffer)
        return;
    ++barcodesTaken_;
    std::array<char, kBarcodeBufferSize> copy;
    std::memcpy(copy.data(), buffer, copy.size());
    // A taken barcode with a length of 0 or less is counted but neither priced nor reported.
    if (length > 0) {
        // The library's buffer may lack a terminator: never read past it.
        ScanReport report;
        report.terminal = terminal;
        // The barcode text starts after the copy's first byte and ends at its zero byte or at the
        // copy's end.
        report.barcode.assign(copy.data() + 1, strnlen(copy.data() + 1, copy.size() - 1));
        answerBarcode(report, library_.lastScanArrival());
    }
}

void TerminalPolling::takeConfiguration() {
    auto block = std::make_unique<TConfigTerminal>();
    // The reply is read from the block owned here after the call, and its terminal field decides
    // where the reply goes.
    TConfigTerminal* reply = block.get();
    if (!library_.bReceiveConfig(&reply))
        return;
    const TerminalConfiguration received = configurationOf(*block);
    // The listener hears every reply, before the check below decides whether it reaches the boxes.
    if (configurationReceived_)
        configurationReceived_(block->terminal, received);
    const std::optional<int32_t> asked = target_.asked();
    // An empty optional never compares equal, so with no terminal asked yet every reply is logged
    // and kept out.
    if (block->terminal != asked) {
        logInfo(lcTerminals, "configuration reply from terminal " +
                                 std::to_string(block->terminal) + " kept out of the boxes (" +
                                 (asked ? "terminal " + std::to_string(*asked) + " was asked"
                                        : std::string("no terminal was asked")) +
                                 "): " + describedForLog(received));
        return;
    }
    panel_.setConfigText(ConfigBox::server, received.server);
    panel_.setConfigText(ConfigBox::client, received.client);
    panel_.setConfigText(ConfigBox::mask, received.mask);
    panel_.setConfigText(ConfigBox::text1, received.texts[0]);
    panel_.setConfigText(ConfigBox::text2, received.texts[1]);
    panel_.setConfigText(ConfigBox::text3, received.texts[2]);
    panel_.setConfigText(ConfigBox::text4, received.texts[3]);
    panel_.setConfigText(ConfigBox::displayTime, std::to_string(received.displayTime));
}

void TerminalPolling::answerBarcode(ScanReport& report,
                                    std::chrono::steady_clock::time_point arrived) {
    const auto start = std::chrono::steady_clock::now();
    report.at = std::chrono::system_clock::now();
    // A library that cannot tell the arrival gives no wait.
    if (arrived != std::chrono::steady_clock::time_point{})
        report.wait = start - arrived;
    // Drops any record left from an earlier answer, so the report holds only what this barcode
    // sent.
    answers_.takeLastAnswer();
    try {
        consultarPreco_(report.terminal, report.barcode);
    } catch (const SilentAbort&) {
        // An abort and an error are both reported before being raised again, so every priced
        // barcode gets its log line.
        reportScan(report, start);
        throw;
    } catch (const std::exception& error) {
        report.error = error.what();
        reportScan(report, start);
        throw;
    }
    reportScan(report, start);
}

void TerminalPolling::reportScan(ScanReport& report, std::chrono::steady_clock::time_point start) {
    report.sent = answers_.takeLastAnswer();
    // Service ends when the answer was handed to the library, or now when nothing was sent.
    report.service = report.sent.sentAt.value_or(std::chrono::steady_clock::now()) - start;
    logScan(report);
    if (scanReported_)
        scanReported_(report);
}

void TerminalPolling::refreshTerminalList() {
    TTabConectados table{};
    library_.GetTabConectados(1, &table);
    FTabConectados = table;

    std::vector<std::string> lines;
    std::vector<int32_t> listed;
    int matched = -1;
    // The walk ends once the listed lines reach the table's count: with count 2 and slots 0 and 3
    // filled, it stops after slot 3.
    for (int slot = 0; slot < kTerminalSlots; ++slot) {
        int32_t number = FTabConectados.terminals[slot];
        if (number != 0) {
            if (number == TerminalMarcado && matched < 0)
                matched = static_cast<int>(lines.size());
            char dotted[20] = {};
            library_.TCinet_ntoa(FTabConectados.addresses[slot], dotted, sizeof dotted);
            lines.push_back(std::string(dotted, strnlen(dotted, sizeof dotted)) + ":" +
                            std::to_string(number));
            listed.push_back(number);
            library_.bEnviaVivo(number);
        }
        // Slot 0 is always examined; a count of 0 stops the walk right after it.
        if (!(static_cast<int32_t>(lines.size()) < FTabConectados.count && slot < kLastWalkedSlot))
            break;
    }

    int highlighted = -1;
    // A marked terminal that is still listed keeps its line highlighted; with no terminal listed,
    // the mark is cleared and nothing is highlighted.
    if (matched >= 0) {
        highlighted = matched;
    } else if (!listed.empty()) {
        highlighted = 0;
        TerminalMarcado = listed.back();
    } else {
        TerminalMarcado = -1;
    }
    panel_.showTerminals(lines, highlighted);
}

} // namespace precivox
