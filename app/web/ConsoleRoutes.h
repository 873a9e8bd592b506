#pragma once

#include <chrono>

namespace precivox {

class ConsoleAccess;
class ConsoleOperations;
class History;
class ServiceActivity;
class ServiceHealth;
class TerminalServerStatus;
class WebListener;

// What the console shows and changes: the window's own state and operations.
struct ConsoleSources {
    ConsoleAccess& access;
    ConsoleOperations& form;
    const TerminalServerStatus& server;
    ServiceActivity& activity;
    const ServiceHealth& health;
    std::chrono::system_clock::time_point started;
    bool answerImmediately = false;
    // None when no history is kept.
    const History* history = nullptr;
};

// The console of the HTTP contract: its page and sign-in, what it reads, what it changes.
void addConsoleRoutes(WebListener& listener, const ConsoleSources& sources);

void addConsolePageRoutes(WebListener& listener, const ConsoleSources& sources);
void addConsoleReadingRoutes(WebListener& listener, const ConsoleSources& sources);
void addConsoleChangingRoutes(WebListener& listener, const ConsoleSources& sources);
// The history's questions, and the unknown barcodes, which come from it when it is kept.
void addConsoleHistoryRoutes(WebListener& listener, const ConsoleSources& sources);

} // namespace precivox
