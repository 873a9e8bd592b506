#pragma once

#include "DateTime.h"
#include "ListenAddress.h"
#include "LogPrompter.h"
#include "ProgramOptions.h"
#include "ServiceActivity.h"
#include "StartupMessages.h"
#include "StateFolder.h"
#include "TConfigSistemaYOR.h"
#include "UtcClock.h"

#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <memory>
#include <optional>

namespace precivox {

class CheckQueue;
class ConsoleAccess;
class HeadlessPanel;
class History;
class HistoryRecorder;
class ImmediateAnswering;
class Prompter;
class LeitorProdutosWindow;
class MessageBoxPrompter;
class SelecionarTabelaDialogs;
class ServiceHealth;
class TerminalServer;
class TerminationSignals;
class TickBoxes;
class TFLeitorProdutos;
class TerminalPanel;
class WebListener;
class WebSocketTerminals;

// What the command line and the environment chose.
struct ServiceChoices {
    bool headless = false;
    ListenAddress terminalListen;
    AnsweringChoice answering;
    std::optional<ListenAddress> webListen;     // nothing: off
    std::optional<ListenAddress> screensListen; // nothing: off
};

// What the program serves the terminals with, in a window or headless: built in start-up's
// order, wired together, then run until the window or a termination signal closes it.
class PrecivoxService {
public:
    explicit PrecivoxService(ServiceChoices choices);
    ~PrecivoxService();
    PrecivoxService(const PrecivoxService&) = delete;
    PrecivoxService& operator=(const PrecivoxService&) = delete;

    // Returns the exit status.
    int run(QCoreApplication& application);

private:
    bool settingsFileUsable();
    void build();
    void startHistory(SessionOptions& session);
    TickBoxes& prompter();
    TerminalPanel& panel();
    void wire();
    void startUp();
    void startWeb();
    void startScreens();
    bool terminalsUnreachable() const;
    void endApplication();
    void closeWhenIdle();

    const ServiceChoices choices_;
    const bool headless_;
    // The one reader of the settings file beside the program, lent to the data module,
    // whose product look-ups read the branch through it at every scan.
    TConfigSistemaYOR settings_;
    const SettingsFile& settingsFile_ = settings_.file();
    LogPrompter logPrompter_;
    std::unique_ptr<MessageBoxPrompter> boxPrompter_;
    // Over the window's boxes or the log's, before the data module that shows through it.
    std::unique_ptr<TickBoxes> tickBoxes_;
    StartupMessages startupMessages_;
    SystemClock clock_;
    // Where the program keeps what it makes itself (the console's certificate, the history);
    // each part makes it only when it needs it.
    StateFolder stateFolder_ = StateFolder::ofProcess();
    const std::chrono::system_clock::time_point started_ = std::chrono::system_clock::now();
    ServiceActivity activity_;
    SystemUtcClock utcClock_;
    // Before the server, whose I/O thread hands it the terminals' comings and goings.
    std::unique_ptr<History> history_;
    std::unique_ptr<HistoryRecorder> historyRecorder_;
    // Before the server, whose I/O thread wakes it, so that it outlives the server.
    std::unique_ptr<ImmediateAnswering> immediateAnswering_;
    std::unique_ptr<TerminalServer> server_;
    std::unique_ptr<LeitorProdutosWindow> window_;
    std::unique_ptr<SelecionarTabelaDialogs> tableDialogs_;
    std::unique_ptr<HeadlessPanel> headlessPanel_;
    QTimer Timer1_, Timer2_;
    std::unique_ptr<TFLeitorProdutos> form_;
    std::unique_ptr<ServiceHealth> health_;
    // Before the listener, whose answers on their way back use it.
    std::unique_ptr<ConsoleAccess> consoleAccess_;
    std::unique_ptr<WebListener> web_;
    // The screens: their prices asked by address, their listener, and their sockets, which
    // go before the listener that handed them over.
    std::unique_ptr<CheckQueue> checks_;
    std::unique_ptr<WebListener> screens_;
    std::unique_ptr<WebSocketTerminals> screenSockets_;
    std::unique_ptr<TerminationSignals> terminationSignals_;
};

} // namespace precivox
