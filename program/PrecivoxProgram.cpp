#include "PrecivoxProgram.h"

#include "Cipher.h"
#include "DatabaseSettings.h"
#include "ListenChoice.h"
#include "Log.h"
#include "PrecivoxIcon.h"
#include "PrecivoxService.h"
#include "ProgramOptions.h"
#include "ScreensListen.h"
#include "Version.h"
#include "WebListenRules.h"
#include "WebPassword.h"
#include "WindowDisplay.h"

#include <QApplication>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>

namespace precivox {

namespace {

// Exit status for a value the program was given that is wrong: a service manager tells it
// from a failure that a restart may mend.
constexpr int kBadValue = 2;
constexpr int kCannotRun = 1;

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
    if (options.hashWebPassword) {
        std::string password(std::istreambuf_iterator<char>(std::cin), {});
        // What echo or a here-document adds is not part of it.
        if (password.ends_with('\n'))
            password.pop_back();
        if (password.ends_with('\r'))
            password.pop_back();
        if (password.empty())
            throw std::invalid_argument("--hash-web-password read no password on standard input");
        std::cout << WebPasswordHash::of(password).text() << "\n";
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

} // namespace

int runPrecivox(int argc, char** argv) {
    ProgramOptions options;
    ServiceChoices choices;
    try {
        options = parseProgramOptions(std::vector<std::string>(argv + 1, argv + argc));
        if (auto status = runOneOffRequest(options))
            return *status;
        choices.headless = options.headless;
        choices.terminalListen = chooseListenAddress(options.listen);
        choices.answering = chooseAnswering(options);
        choices.webListen = resolveWebListen(options.web, std::getenv(kWebListenVariable));
        choices.screensListen =
            resolveScreensListen(options.screens, std::getenv(kScreensListenVariable));
    } catch (const std::invalid_argument& error) {
        std::cerr << "precivox: " << error.what() << "\n\n" << usageText();
        return kBadValue;
    }
    if (!options.headless)
        if (const auto missing = missingDisplay(displayEnvironment())) {
            std::cerr << "precivox: " << *missing << "\n";
            return kCannotRun;
        }
    installLogHandler();
    auto application = makeApplication(options.headless, argc, argv);
    PrecivoxService service(choices);
    return service.run(*application);
}

} // namespace precivox
