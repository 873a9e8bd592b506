#include "PrecivoxService.h"

#include "CheckQueue.h"
#include "ConsoleAccess.h"
#include "ConsoleCertificate.h"
#include "ConsoleRoutes.h"
#include "ErrorReporting.h"
#include "Errors.h"
#include "HeadlessPanel.h"
#include "HealthRoutes.h"
#include "History.h"
#include "HistoryRecorder.h"
#include "ImmediateAnswering.h"
#include "IniProfile.h"
#include "LeitorProdutosWindow.h"
#include "Log.h"
#include "MessageBoxPrompter.h"
#include "ScaleLabelSettings.h"
#include "ScreensListen.h"
#include "ScreensRoutes.h"
#include "SelecionarTabelaDialogs.h"
#include "ServiceHealth.h"
#include "SettingsAnnouncement.h"
#include "SettingsFileBesideProgram.h"
#include "TFLeitorProdutos.h"
#include "TerminalAllowListSettings.h"
#include "TerminalServer.h"
#include "TerminationSignals.h"
#include "TickBoxes.h"
#include "Version.h"
#include "WebCertificateSettings.h"
#include "WebListener.h"
#include "WebPasswordSettings.h"
#include "WebSocketTerminals.h"
#include "WindowPlacement.h"
#include "WindowWiring.h"

namespace precivox {

namespace {

// Exit status for a program that cannot run as set up, which a restart may mend.
constexpr int kCannotRun = 1;

} // namespace

PrecivoxService::PrecivoxService(ServiceChoices choices)
    : choices_(choices), headless_(choices.headless), settings_(settingsFileBesideProgram()),
      activity_(kVersionNumber) {}

PrecivoxService::~PrecivoxService() = default;

int PrecivoxService::run(QCoreApplication& application) {
    logInfo(lcStartup,
            std::string(kVersion) + " starting; settings file " + settingsFile_.describe());
    if (!settingsFileUsable())
        return kCannotRun;
    build();
    wire();
    startUp();
    if (headless_ && terminalsUnreachable()) {
        startupMessages_.showHeld(logPrompter_);
        return kCannotRun;
    }
    if (window_)
        window_->show();
    // From inside the loop, so that closing the program under a box ends it.
    QTimer::singleShot(0, [this] { startupMessages_.showHeld(prompter()); });
    const int status = application.exec();
    logInfo(lcStartup, std::string(kVersion) + " stopped");
    return status;
}

// A file there but unreadable stops the program: its defaults would point it at another
// database. A missing folder is reported with the other start-up errors.
bool PrecivoxService::settingsFileUsable() {
    try {
        announceSettings(settingsFile_);
        // Remembered from now on, should the file later become unreadable for a while.
        settings_.LerCodLogica();
    } catch (const SettingsUnreadable& unreadable) {
        logError(lcSettings, unreadable.what());
        if (!headless_) {
            MessageBoxPrompter box;
            reportError(box, unreadable);
        }
        return false;
    } catch (const Error&) {
    }
    return true;
}

// In start-up's order: the terminal server, the data module (whose start-up box is held
// until the terminals are served), the window or the headless panel, the main window's
// behaviour.
void PrecivoxService::build() {
    TerminalServerOptions serverOptions;
    serverOptions.endpoint = choices_.terminalListen;
    startHistory(serverOptions.session);
    if (choices_.answering.immediately) {
        immediateAnswering_ = std::make_unique<ImmediateAnswering>([](std::function<void()> call) {
            QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(call),
                                      Qt::QueuedConnection);
        });
        serverOptions.session.scanArrived = [this] { immediateAnswering_->scanArrived(); };
    }
    // Without the program's folder there is no file, and so no list, to read.
    if (settingsFile_.known())
        serverOptions.session.allowList = readTerminalAllowList(settingsFile_.path());
    server_ = std::make_unique<TerminalServer>(serverOptions);

    if (!headless_) {
        window_ = std::make_unique<LeitorProdutosWindow>();
        boxPrompter_ = std::make_unique<MessageBoxPrompter>(window_.get());
        tableDialogs_ = std::make_unique<SelecionarTabelaDialogs>(*window_);
    } else {
        headlessPanel_ = std::make_unique<HeadlessPanel>();
    }
    tickBoxes_ =
        std::make_unique<TickBoxes>(window_ ? static_cast<Prompter&>(*boxPrompter_) : logPrompter_);
    auto dmGerente = std::make_unique<TdmGerente>(prompter(), settings_);
    runReported(startupMessages_, [&] { dmGerente->DataModuleCreate(); });
    std::optional<ScaleLabelLayout> scaleLabels;
    if (settingsFile_.known())
        scaleLabels = readScaleLabelLayout(settingsFile_.path());
    form_ = std::make_unique<TFLeitorProdutos>(
        std::move(dmGerente),
        TFLeitorProdutos::Services{*server_, panel(), prompter(), clock_, settingsFile_,
                                   [this] { endApplication(); }, window_.get(), tableDialogs_.get(),
                                   std::move(scaleLabels)});
}

// Without the program's folder there is no [Historico] to read: the default holds.
void PrecivoxService::startHistory(SessionOptions& session) {
    const HistorySettings settings =
        settingsFile_.known() ? readHistorySettings(settingsFile_.path()) : HistorySettings{};
    history_ = History::start(settings, stateFolder_, utcClock_);
    if (!history_)
        return;
    historyRecorder_ = std::make_unique<HistoryRecorder>(
        history_->writer(), [this](int32_t terminal) { return server_->addressOf(terminal); });
    session.presenceChanged = [recorder = historyRecorder_.get()](const PresenceChange& change) {
        recorder->presenceChanged(change);
    };
}

TickBoxes& PrecivoxService::prompter() {
    return *tickBoxes_;
}

TerminalPanel& PrecivoxService::panel() {
    if (window_)
        return *window_;
    return *headlessPanel_;
}

void PrecivoxService::wire() {
    Timer1_.setInterval(1000);
    Timer2_.setInterval(1000);
    QObject::connect(&Timer1_, &QTimer::timeout, [this] { form_->polling().Timer1Timer(); });
    QObject::connect(&Timer2_, &QTimer::timeout, [this] { form_->polling().Timer2Timer(); });
    form_->polling().setScanReported([this](const ScanReport& report) {
        activity_.scanReported(report);
        if (historyRecorder_)
            historyRecorder_->scanReported(report);
    });
    form_->polling().setConfigurationReceived(
        [this](int32_t terminal, const TerminalConfiguration& configuration) {
            activity_.configurationReceived(terminal, configuration);
        });
    // The console's feed shows the scans never priced within a second.
    QObject::connect(&Timer2_, &QTimer::timeout, [this] {
        auto dropped = server_->takeDroppedScans();
        if (historyRecorder_)
            historyRecorder_->scansDropped(dropped);
        activity_.scansDropped(std::move(dropped));
    });
    terminationSignals_ = std::make_unique<TerminationSignals>([this] {
        if (health_)
            health_->stopping();
        closeWhenIdle();
    });
    if (window_) {
        connectWindow(*window_, *form_, *boxPrompter_);
        centreOnScreen(*window_);
    }
}

void PrecivoxService::startUp() {
    Timer1_.start();
    Timer2_.start();
    logInfo(lcStartup, (choices_.answering.immediately
                            ? "answering each scan as it arrives ("
                            : "answering one scan per second over all terminals (") +
                           choices_.answering.why + ")");
    if (immediateAnswering_)
        immediateAnswering_->answerThrough(form_->polling());
    if (runReported(startupMessages_, [&] { form_->FormCreate(); }))
        form_->warnWithoutDefaultTable();
    health_ = std::make_unique<ServiceHealth>(
        ServiceHealth::Sources{*server_, [this] { return form_->failedStatements(); }, activity_,
                               choices_.answering.immediately,
                               history_ ? &history_->writer() : nullptr},
        std::make_unique<DatabaseProbe>(form_->conexao()->parameters()));
    startWeb();
    startScreens();
    if (!terminalsUnreachable())
        health_->ready();
    // Headless, the server's own log line says it and the program ends.
    else if (!headless_)
        reportError(startupMessages_, Error(server_->listenFailure()));
}

// The terminals are served whatever becomes of it: its failures are log lines.
void PrecivoxService::startWeb() {
    if (!choices_.webListen) {
        logInfo(lcWeb, "web listener off");
        return;
    }
    const auto password =
        settingsFile_.known() ? readWebPassword(settingsFile_.path()) : std::nullopt;
    consoleAccess_ = std::make_unique<ConsoleAccess>(std::move(password),
                                                     [this] { activity_.webLoginFailed(); });
    web_ = std::make_unique<WebListener>();
    addHealthRoutes(*web_, *health_);
    addConsoleRoutes(*web_, {*consoleAccess_, *form_, *server_, activity_, *health_, started_,
                             choices_.answering.immediately, history_.get()});
    const auto certificateFiles = settingsFile_.known()
                                      ? readWebCertificateFiles(settingsFile_.path())
                                      : WebCertificateFiles{};
    web_->listen(*choices_.webListen, consoleAccess_->passwordRequired(), [&] {
        return consoleCertificate(certificateFiles, stateFolder_, *choices_.webListen);
    });
}

// Screens are terminals too: the one session core serves their sockets, the pricing thread
// their prices asked by address. The terminal port is served whatever becomes of it.
void PrecivoxService::startScreens() {
    if (!choices_.screensListen) {
        logInfo(lcWeb, "screens listener off");
        return;
    }
    SessionCore& core = server_->sessionCore();
    checks_ = std::make_unique<CheckQueue>(form_->polling(), [](std::function<void()> call) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(call),
                                  Qt::QueuedConnection);
    });
    form_->polling().addTickEnded([this](bool) { checks_->tickEnded(); });
    screens_ = std::make_unique<WebListener>(screensListenerOptions(core));
    screenSockets_ = std::make_unique<WebSocketTerminals>(core);
    addScreensRoutes(*screens_, {core, *checks_});
    screens_->acceptWebSockets(
        [this](std::unique_ptr<QWebSocket> socket) { screenSockets_->adopt(std::move(socket)); });
    screens_->listen(*choices_.screensListen, false);
}

bool PrecivoxService::terminalsUnreachable() const {
    return !server_->listenFailure().empty();
}

void PrecivoxService::endApplication() {
    Timer1_.stop();
    Timer2_.stop();
    QCoreApplication::quit();
}

// A signal that comes while a tick runs (a dialog's loop inside it) waits for the tick to
// end: closing releases the queries that tick is still using.
void PrecivoxService::closeWhenIdle() {
    if (form_->polling().tickRunning())
        QTimer::singleShot(100, [this] { closeWhenIdle(); });
    else if (window_)
        window_->close();
    else
        form_->FormClose();
}

} // namespace precivox
