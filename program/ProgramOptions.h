#pragma once

#include <optional>
#include <string>
#include <vector>

namespace precivox {

struct ProgramOptions {
    bool headless = false;
    bool help = false;
    bool version = false;
    bool encipherPassword = false;      // read a password on stdin, print the "senha" value
    bool hashWebPassword = false;       // read a password on stdin, print the [Web] Senha value
    std::optional<std::string> listen;  // ADDRESS:PORT for the terminal server
    std::optional<std::string> web;     // ADDRESS:PORT or "off" for the HTTP listener
    std::optional<std::string> screens; // ADDRESS:PORT or "off" for the screens listener
    bool answerImmediately = false;     // scans answered as they arrive, not one per tick
};

inline constexpr const char* kAnswerImmediatelyVariable = "PRECIVOX_ANSWER_IMMEDIATELY";

// Raises std::invalid_argument naming the offending argument.
ProgramOptions parseProgramOptions(const std::vector<std::string>& arguments);

// Whether scans are answered as they arrive: the option, else the environment variable
// (1 yes, 0 or unset no). Raises std::invalid_argument for another value, naming it.
bool chooseAnswerImmediately(const ProgramOptions& options);

std::string usageText();

} // namespace precivox
