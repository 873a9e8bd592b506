#pragma once

#include "AskedPrices.h"
#include "ConfigurationTarget.h"
#include "ScanAnswers.h"
#include "ScanReport.h"
#include "TerminalConfiguration.h"
#include "TerminalLibrary.h"
#include "TerminalViews.h"
#include "TickBoxes.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace precivox {

// The two window timers that drive all traffic with the terminals: Timer1 takes one
// barcode and one configuration reply per tick, Timer2 rebuilds the terminal list and
// keeps every listed terminal alive. Prices asked by address are answered as a tick too.
class TerminalPolling final : public AskedPrices {
public:
    // Answers one barcode through ScanAnswers; may end with SilentAbort or an error.
    using AnswerScan = std::function<void(int32_t terminal, const std::string& barcode)>;

    // A reply fills the configuration boxes when it comes from the terminal `target` says
    // was asked; another terminal's is logged and left out of them.
    TerminalPolling(TerminalLibrary& library, TerminalPanel& panel, TickBoxes& boxes,
                    ScanAnswers& answers, const ConfigurationTarget& target,
                    AnswerScan consultarPreco);

    // The timers' handlers. A tick that falls due while another is running (a dialog's
    // nested event loop inside a tick) is dropped: the price answer shares the window's
    // queries, which a nested tick would reopen under it. The boxes raised inside a tick,
    // then its error, are shown after it has ended, so ticks go on under them.
    void Timer1Timer();
    void Timer2Timer();

    // Answering scans as they arrive: takes one waiting scan, if any, and answers it as
    // Timer1's barcode step does, with the same guard: never inside a running tick.
    void answerWaitingScan();
    // A price asked by address: priced as Timer1's barcode step prices a scan, with the
    // same guard, log line and report, its answers recorded and not sent.
    std::optional<ScanReport> answerAsked(int32_t terminal, uint32_t from,
                                          const std::string& barcode,
                                          std::chrono::steady_clock::time_point arrived) override;
    // Runs as soon as a tick has ended, before the boxes raised in it are shown, with
    // whether it took a scan: scans and prices asked that waited for it can go on under
    // those boxes. Each one added runs, in the order added.
    void addTickEnded(std::function<void(bool scanTaken)> tickEnded) {
        tickEnded_.push_back(std::move(tickEnded));
    }
    // Hears of every scan answered, or not, after its log line.
    void setScanReported(std::function<void(const ScanReport&)> reported) {
        scanReported_ = std::move(reported);
    }
    // Hears of every configuration reply taken, with the terminal that sent it.
    using ConfigurationReceived =
        std::function<void(int32_t terminal, const TerminalConfiguration& configuration)>;
    void setConfigurationReceived(ConfigurationReceived received) {
        configurationReceived_ = std::move(received);
    }

    const TTabConectados& tabConectados() const { return FTabConectados; }
    int32_t terminalMarcado() const { return TerminalMarcado; }
    bool tickRunning() const { return tickRunning_; }

private:
    void runTick(const std::function<void()>& body);
    void takeBarcodeAndConfiguration();
    // Takes one waiting barcode, if any, and answers it.
    void takeBarcode();
    // Prices the report's barcode for its terminal and reports it; what ended the pricing
    // with an error is raised again after the report.
    void answerBarcode(ScanReport& report, std::chrono::steady_clock::time_point arrived);
    void reportScan(ScanReport& report, std::chrono::steady_clock::time_point start);
    void takeConfiguration();
    void refreshTerminalList();

    TerminalLibrary& library_;
    TerminalPanel& panel_;
    TickBoxes& boxes_;
    ScanAnswers& answers_;
    const ConfigurationTarget& target_;
    AnswerScan consultarPreco_;
    bool tickRunning_ = false;
    std::uint64_t barcodesTaken_ = 0;
    std::vector<std::function<void(bool scanTaken)>> tickEnded_;
    std::function<void(const ScanReport&)> scanReported_;
    ConfigurationReceived configurationReceived_;

    TTabConectados FTabConectados{};
    int32_t TerminalMarcado = -1;
};

} // namespace precivox
