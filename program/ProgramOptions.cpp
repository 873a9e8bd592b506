/*
 * Turns the command line into ProgramOptions and decides how scans are answered.
 * parseProgramOptions walks the arguments once: bare flags set their field, and the options with a
 * value go through valueOf, which may move the loop's index past a value given apart.
 * chooseAnswering then takes the answering mode from the option, else from two environment
 * variables, else from whether there is a window, and records what decided it. usageText is the
 * help text shown for --help.
 */
#include "ProgramOptions.h"

#include <cstdlib>
#include <stdexcept>

namespace precivox {

namespace {

// The value of `name` given as "--name VALUE" or "--name=VALUE"; nothing for another
// argument. Moves `i` past a value that stood apart.
std::optional<std::string> valueOf(const std::string& name, const char* what,
                                   const std::vector<std::string>& arguments, size_t& i) {
    const std::string& argument = arguments[i];
    if (argument == name) {
        // A name given as the last argument raises instead of reading past the end.
        if (i + 1 == arguments.size())
            throw std::invalid_argument(name + " needs a value " + what);
        return arguments[++i];
    }
    // Example: "--web=off" gives substr(6), "off", since "--web" is 5 bytes and one more skips the
    // '='. "--web=" gives an empty value, not nothing.
    if (argument.starts_with(name + "="))
        return argument.substr(name.size() + 1);
    return std::nullopt;
}

// A variable set to 1 or 0; nothing when unset or empty.
std::optional<bool> variableChoice(const char* name) {
    const char* variable = std::getenv(name);
    // Unset and set to an empty string are treated alike.
    const std::string value = variable ? variable : "";
    if (value.empty())
        return std::nullopt;
    // Only exactly "1" or "0" is a choice; "true", " 1" or "2" raise.
    if (value == "1" || value == "0")
        return value == "1";
    throw std::invalid_argument(std::string(name) + " value \"" + value + "\" is not 1 or 0");
}

} // namespace

ProgramOptions parseProgramOptions(const std::vector<std::string>& arguments) {
    ProgramOptions options;
    // valueOf may have advanced i past a separate value, so this ++i never reads a value as an
    // argument.
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--headless") {
            options.headless = true;
        } else if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else if (argument == "--version") {
            options.version = true;
        } else if (argument == "--answer-immediately" || argument == "--answer-per-tick") {
            const bool immediately = argument == "--answer-immediately";
            // Repeating the same one is accepted; giving both raises, in either order.
            if (options.answerImmediately && *options.answerImmediately != immediately)
                throw std::invalid_argument(
                    "--answer-immediately and --answer-per-tick exclude each other");
            options.answerImmediately = immediately;
        } else if (argument == "--encipher-password") {
            options.encipherPassword = true;
        } else if (argument == "--hash-web-password") {
            options.hashWebPassword = true;
        } else if (auto listen = valueOf("--listen", "ADDRESS:PORT", arguments, i)) {
            options.listen = std::move(listen);
        } else if (auto web = valueOf("--web", "ADDRESS:PORT or off", arguments, i)) {
            options.web = std::move(web);
        } else if (auto screens = valueOf("--screens", "ADDRESS:PORT or off", arguments, i)) {
            options.screens = std::move(screens);
        } else {
            // Also reached by any argument that is not an option, such as a bare word.
            throw std::invalid_argument("unknown argument '" + argument + "'");
        }
    }
    return options;
}

AnsweringChoice chooseAnswering(const ProgramOptions& options) {
    // The command line wins outright: the variables are then not read, so a bad value in them
    // raises nothing.
    if (options.answerImmediately)
        return {*options.answerImmediately,
                *options.answerImmediately ? "--answer-immediately" : "--answer-per-tick"};
    // Both are read, and each checked for 1 or 0, before either is used.
    const auto immediately = variableChoice(kAnswerImmediatelyVariable);
    const auto perTick = variableChoice(kAnswerPerTickVariable);
    // The two mean opposite things, so equal values contradict: IMMEDIATELY=1 with PER_TICK=1, or
    // both 0. IMMEDIATELY=1 with PER_TICK=0 agree and give immediately.
    if (immediately && perTick && *immediately == *perTick)
        throw std::invalid_argument(std::string(kAnswerImmediatelyVariable) + " and " +
                                    kAnswerPerTickVariable + " contradict each other");
    if (immediately)
        return {*immediately,
                std::string(kAnswerImmediatelyVariable) + "=" + (*immediately ? "1" : "0")};
    // Only PER_TICK set: 1 gives per tick, 0 gives immediately.
    if (perTick)
        return {!*perTick, std::string(kAnswerPerTickVariable) + "=" + (*perTick ? "1" : "0")};
    // A service has nobody at its screen to wonder why a price takes seconds; the window
    // keeps the pace it always had.
    return options.headless ? AnsweringChoice{true, "the default without a window"}
                            : AnsweringChoice{false, "the window's default"};
}

// The defaults written here (7510, 7580, off) are not applied in this file; parseProgramOptions
// leaves an option absent when it is not given.
std::string usageText() {
    return "Usage: precivox [--headless] [--listen ADDRESS:PORT] [--web ADDRESS:PORT|off]\n"
           "                [--screens ADDRESS:PORT|off]\n"
           "                [--answer-immediately | --answer-per-tick]\n"
           "       precivox --encipher-password < password\n"
           "       precivox --hash-web-password < password\n"
           "       precivox --help | --version\n"
           "\n"
           "Answers the price checkers' scans from the store's database.\n"
           "\n"
           "  --headless             run without a window (a service); message boxes\n"
           "                         become lines on standard error, SIGTERM or SIGINT\n"
           "                         close the program\n"
           "  --listen ADDRESS:PORT  where the terminals connect (default 0.0.0.0:7510,\n"
           "                         or the environment variable PRECIVOX_TERMINAL_LISTEN)\n"
           "  --web ADDRESS:PORT     where health, metrics and the console are served\n"
           "                         (default 127.0.0.1:7580, or the environment variable\n"
           "                         PRECIVOX_WEB_LISTEN); off: nowhere\n"
           "  --screens ADDRESS:PORT where browsers and web price checkers are served as\n"
           "                         terminals (or the environment variable\n"
           "                         PRECIVOX_SCREENS_LISTEN); default off\n"
           "  --answer-immediately   answer each scan as it arrives (the default with\n"
           "                         --headless; or PRECIVOX_ANSWER_IMMEDIATELY=1)\n"
           "  --answer-per-tick      answer one scan per second over all terminals (the\n"
           "                         window's default; or PRECIVOX_ANSWER_PER_TICK=1)\n"
           "  --encipher-password    read a password on standard input and print the\n"
           "                         value for the key \"senha\" of the settings file\n"
           "  --hash-web-password    read a password on standard input and print the\n"
           "                         value for the key \"Senha\" of the section [Web]\n"
           "  --help                 show this text\n"
           "  --version              show the version\n"
           "\n"
           "Settings are read from sistema_yor.ini in the program's own folder.\n";
}

} // namespace precivox
