#include "PrecivoxProgram.h"

#include "Cipher.h"
#include "TConfigSistemaYOR.h"
#include "DatabaseSettings.h"
#include "ErrorReporting.h"
#include "Errors.h"
#include "HeadlessPanel.h"
#include "IniProfile.h"
#include "TFLeitorProdutos.h"
#include "LeitorProdutosWindow.h"
#include "LineAtomicStderr.h"
#include "ListenChoice.h"
#include "LogPrompter.h"
#include "MessageBoxPrompter.h"
#include "PrecivoxIcon.h"
#include "ProgramOptions.h"
#include "SelecionarTabelaDialogs.h"
#include "SettingsAnnouncement.h"
#include "SettingsFileBesideProgram.h"
#include "StartupMessages.h"
#include "TerminalAllowListSettings.h"
#include "TerminalServer.h"
#include "TerminationSignals.h"
#include "WindowPlacement.h"
#include "WindowWiring.h"

#include <QApplication>
#include <QTimer>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>

namespace precivox {

namespace {

constexpr const char* kVersion = "Precivox 1.0.0.8";

// Exit statuses a service manager can tell apart: a value it was given is wrong (2), or
// the program cannot run as set up (1), which a restart may mend.
constexpr int kCannotRun = 1;
constexpr int kBadValue = 2;

// What the program is asked to do besides serving, handled before anything starts.
// Returns the exit status, or nothing when the program is to serve.
std::optional<int> runOneOffRequest(const ProgramOptions& options) {
    if (options.help) {
        std::cout << usageText();
        return 0;
    }
    if (options.encipherPassword) {
        std::string password;
        std::getline(std::cin, password);
        std::cout << CifraSenha("E", password, kPasswordKey) << "\n";
        return 0;
    }
    if (options.version) {
        std::cout << kVersion << "\n";
        return 0;
    }
    return std::nullopt;
}

std::unique_ptr<QCoreApplication> makeApplication(bool headless, int& argc, char** argv) {
    if (headless)
        return std::make_unique<QCoreApplication>(argc, argv);
    auto application = std::make_unique<QApplication>(argc, argv);
    QApplication::setWindowIcon(precivoxIcon());
    // Only closing the main window ends the program: with the window hidden behind its
    // icon, closing a message box must not.
    QApplication::setQuitOnLastWindowClosed(false);
    return application;
}

// Serves the terminals until the window, or a termination signal, closes the program.
class Service {
public:
    Service(const ProgramOptions& options, ListenAddress listen)
        : headless_(options.headless), listen_(listen), boxPrompter_(nullptr, log_),
          prompter_(headless_ ? static_cast<Prompter&>(logPrompter_) : boxPrompter_),
          settingsFile_(settingsFileBesideProgram()) {}

    int run(QCoreApplication& application) {
        log_ << kVersion << " starting; settings file " << settingsFile_.describe() << std::endl;
        if (!checkSettingsFile())
            return kCannotRun;
        build();
        startUp();
        if (headless_ && !server_->listenFailure().empty()) {
            startupMessages_.showHeld(prompter_);
            return kCannotRun;
        }
        showWindow();
        // From inside the loop, so that closing the program under a box ends it.
        QTimer::singleShot(0, [this] { startupMessages_.showHeld(prompter_); });
        const int status = application.exec();
        log_ << kVersion << " stopped" << std::endl;
        return status;
    }

private:
    TerminalServerOptions serverOptions() const {
        TerminalServerOptions options;
        options.endpoint = listen_;
        // Without the program's folder there is no file, and so no list, to read.
        if (settingsFile_.known())
            options.allowList = readTerminalAllowList(settingsFile_.path(), log_);
        return options;
    }

    // A file there but unreadable stops the program: its defaults would point it at
    // another database. A missing folder is reported with the other start-up errors.
    bool checkSettingsFile() {
        try {
            announceSettings(log_, settingsFile_);
            // Remembered from now on, should the file later become unreadable for a while.
            TConfigSistemaYOR::LerCodLogica();
        } catch (const SettingsUnreadable& unreadable) {
            log_ << unreadable.what() << std::endl;
            if (!headless_)
                reportError(prompter_, unreadable);
            return false;
        } catch (const Error&) {
        }
        return true;
    }

    void build() {
        server_ = std::make_unique<TerminalServer>(serverOptions());
        auto dmGerente = std::make_unique<TdmGerente>(prompter_, settingsFile_);
        runReported(startupMessages_, [&] { dmGerente->DataModuleCreate(); });
        if (headless_) {
            headlessPanel_ = std::make_unique<HeadlessPanel>(log_);
        } else {
            window_ = std::make_unique<LeitorProdutosWindow>();
            tableDialogs_ = std::make_unique<SelecionarTabelaDialogs>(*window_);
            boxPrompter_.setOwner(window_.get());
        }
        TerminalPanel& panel = window_ ? static_cast<TerminalPanel&>(*window_)
                                       : static_cast<TerminalPanel&>(*headlessPanel_);
        form_ = std::make_unique<TFLeitorProdutos>(
            std::move(dmGerente),
            TFLeitorProdutos::Services{*server_, panel, prompter_, log_, clock_, settingsFile_,
                                       [this] { endApplication(); }, window_.get(),
                                       tableDialogs_.get()});
    }

    void startUp() {
        Timer1_.setInterval(1000);
        Timer2_.setInterval(1000);
        QObject::connect(&Timer1_, &QTimer::timeout, [this] { form_->polling().Timer1Timer(); });
        QObject::connect(&Timer2_, &QTimer::timeout, [this] { form_->polling().Timer2Timer(); });
        Timer1_.start();
        Timer2_.start();
        if (runReported(startupMessages_, [&] { form_->FormCreate(); }))
            form_->warnWithoutDefaultTable();
        // Headless, the server's own log line says it and the program ends.
        if (const std::string failure = server_->listenFailure(); !failure.empty() && !headless_)
            reportError(startupMessages_, Error(failure));
        terminationSignals_ = std::make_unique<TerminationSignals>([this] { closeWhenIdle(); });
    }

    void showWindow() {
        if (!window_)
            return;
        connectWindow(*window_, *form_, prompter_);
        centreOnScreen(*window_);
        window_->show();
    }

    void endApplication() {
        Timer1_.stop();
        Timer2_.stop();
        QCoreApplication::quit();
    }

    // A signal that comes while a box opened inside a tick is on screen waits for the tick
    // to end: closing releases the queries that tick is still using.
    void closeWhenIdle() {
        if (form_->polling().tickRunning())
            QTimer::singleShot(100, [this] { closeWhenIdle(); });
        else if (window_)
            window_->close();
        else
            form_->FormClose();
    }

    const bool headless_;
    const ListenAddress listen_;
    std::ostream& log_ = std::cerr;
    std::unique_ptr<TerminalServer> server_;
    LogPrompter logPrompter_{log_};
    MessageBoxPrompter boxPrompter_;
    Prompter& prompter_;
    StartupMessages startupMessages_;
    const SettingsFile settingsFile_;
    SystemClock clock_;
    std::unique_ptr<LeitorProdutosWindow> window_;
    std::unique_ptr<SelecionarTabelaDialogs> tableDialogs_;
    std::unique_ptr<HeadlessPanel> headlessPanel_;
    QTimer Timer1_, Timer2_;
    std::unique_ptr<TFLeitorProdutos> form_;
    std::unique_ptr<TerminationSignals> terminationSignals_;
};

} // namespace

int runPrecivox(int argc, char** argv) {
    ProgramOptions options;
    ListenAddress listen;
    try {
        options = parseProgramOptions(std::vector<std::string>(argv + 1, argv + argc));
        if (auto status = runOneOffRequest(options))
            return *status;
        listen = chooseListenAddress(options.listen);
    } catch (const std::invalid_argument& error) {
        std::cerr << "precivox: " << error.what() << "\n\n" << usageText();
        return kBadValue;
    }
    makeStderrLineAtomic();
    auto application = makeApplication(options.headless, argc, argv);
    Service service(options, listen);
    return service.run(*application);
}

} // namespace precivox
