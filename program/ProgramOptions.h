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
    // --answer-immediately or --answer-per-tick; nothing: the environment or the default.
    std::optional<bool> answerImmediately;
};

inline constexpr const char* kAnswerImmediatelyVariable = "PRECIVOX_ANSWER_IMMEDIATELY";
inline constexpr const char* kAnswerPerTickVariable = "PRECIVOX_ANSWER_PER_TICK";

// How scans are answered, and what chose it, for the log.
struct AnsweringChoice {
    bool immediately = false;
    std::string why;
};

// Raises std::invalid_argument naming the offending argument.
ProgramOptions parseProgramOptions(const std::vector<std::string>& arguments);

// Whether scans are answered as they arrive: the option, else the environment variables
// (each 1 or 0), else as they arrive without a window and one per tick with it. Raises
// std::invalid_argument for another value, or variables that contradict each other.
AnsweringChoice chooseAnswering(const ProgramOptions& options);

std::string usageText();

} // namespace precivox
