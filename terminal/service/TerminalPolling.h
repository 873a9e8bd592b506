#pragma once

#include "ScanAnswers.h"
#include "ScanReport.h"
#include "TerminalConfiguration.h"
#include "TerminalLibrary.h"
#include "TerminalViews.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>

namespace precivox {

class Prompter;

// The two window timers that drive all traffic with the terminals: Timer1 takes one
// barcode and one configuration reply per tick, Timer2 rebuilds the terminal list and
// keeps every listed terminal alive.
class TerminalPolling {
public:
    // Answers one barcode through ScanAnswers; may end with SilentAbort or an error.
    using PriceQuery = std::function<void(int32_t terminal, const std::string& barcode)>;

    TerminalPolling(TerminalLibrary& library, TerminalPanel& panel, Prompter& prompter,
                    ScanAnswers& answers, PriceQuery consultarPreco);

    // The timers' handlers. A tick that falls due while another is running (a box opened
    // inside a tick runs a nested event loop) is dropped: the price answer shares the
    // window's queries, which a nested tick would reopen under it. An error ends the tick
    // and is reported after the tick has ended, so ticks go on under its box.
    void Timer1Timer();
    void Timer2Timer();

    // Answering scans as they arrive: takes one waiting scan and answers it as Timer1's
    // barcode step does, with the same guard: never inside a running tick, nor while a box
    // opened inside one is on screen. Returns whether a scan was taken.
    bool answerWaitingScan();
    // Runs whenever a tick has ended, box and all: scans that waited for it can go on.
    void setTickEnded(std::function<void()> tickEnded) { tickEnded_ = std::move(tickEnded); }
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
    void answerBarcode(int32_t terminal, const std::string& barcode,
                       std::chrono::steady_clock::time_point arrived);
    void reportScan(ScanReport& report, std::chrono::steady_clock::time_point start);
    void takeConfiguration();
    void refreshTerminalList();

    TerminalLibrary& library_;
    TerminalPanel& panel_;
    Prompter& prompter_;
    ScanAnswers& answers_;
    PriceQuery consultarPreco_;
    bool tickRunning_ = false;
    std::uint64_t barcodesTaken_ = 0;
    std::function<void()> tickEnded_;
    std::function<void(const ScanReport&)> scanReported_;
    ConfigurationReceived configurationReceived_;

    TTabConectados FTabConectados{};
    int32_t TerminalMarcado = -1;
};

} // namespace precivox
