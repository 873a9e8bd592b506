#pragma once

#include <QLoggingCategory>
#include <string>

// The areas the program logs from. One message handler writes every line, from any thread,
// in one piece, led by its area's prefix where the log has always had one, and by its
// priority where standard error is the journal.
Q_DECLARE_LOGGING_CATEGORY(lcStartup)
Q_DECLARE_LOGGING_CATEGORY(lcSettings)
Q_DECLARE_LOGGING_CATEGORY(lcDatabase)
Q_DECLARE_LOGGING_CATEGORY(lcPricing)
Q_DECLARE_LOGGING_CATEGORY(lcTerminalServer)
Q_DECLARE_LOGGING_CATEGORY(lcTerminals)
Q_DECLARE_LOGGING_CATEGORY(lcScan)
Q_DECLARE_LOGGING_CATEGORY(lcBoxes)
Q_DECLARE_LOGGING_CATEGORY(lcWeb)
Q_DECLARE_LOGGING_CATEGORY(lcService)
Q_DECLARE_LOGGING_CATEGORY(lcHistory)

namespace precivox {

// One of the areas above, e.g. lcScan.
using LogCategory = const QLoggingCategory& (*)();

// Texts are UTF-8, one line each (callers escape what came from outside).
void logInfo(LogCategory category, const std::string& text);
void logWarning(LogCategory category, const std::string& text);
void logError(LogCategory category, const std::string& text);

// A logged message as the log shows it, without the journal's priority.
std::string logLineText(const QMessageLogContext& context, const QString& message);

// Makes the handler above the process's. Call once at start.
void installLogHandler();

} // namespace precivox
