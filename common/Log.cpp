/*
 * Routes the program's logging through Qt's categories. logInfo, logWarning and logError skip
 * disabled areas and pass the text to a QMessageLogger. The installed handler turns each message
 * into one line with its area prefix and, toward the journal, its priority. That line is written
 * to standard error under a mutex.
 */
#include "Log.h"

#include "JournalPriorities.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unistd.h>

// Each category's name is what prefixOf matches and what Qt's logging rules enable or disable.
Q_LOGGING_CATEGORY(lcStartup, "precivox.startup")
Q_LOGGING_CATEGORY(lcSettings, "precivox.settings")
Q_LOGGING_CATEGORY(lcDatabase, "precivox.database")
Q_LOGGING_CATEGORY(lcPricing, "precivox.pricing")
Q_LOGGING_CATEGORY(lcTerminalServer, "precivox.terminal.server")
Q_LOGGING_CATEGORY(lcTerminals, "precivox.terminals")
Q_LOGGING_CATEGORY(lcScan, "precivox.scan")
Q_LOGGING_CATEGORY(lcBoxes, "precivox.boxes")
Q_LOGGING_CATEGORY(lcWeb, "precivox.web")
Q_LOGGING_CATEGORY(lcService, "precivox.service")
Q_LOGGING_CATEGORY(lcHistory, "precivox.history")

namespace precivox {

namespace {

// The prefixes the log's lines have always had: operators' searches rely on them.
const char* prefixOf(const char* category) {
    if (category == nullptr)
        return "";
    if (std::strcmp(category, "precivox.terminal.server") == 0)
        return "precivox terminal server: ";
    if (std::strcmp(category, "precivox.scan") == 0)
        return "scan: ";
    return "";
}

// Debug, info and any other type are filed as information.
LogPriority priorityOf(QtMsgType type) {
    switch (type) {
    case QtCriticalMsg:
    case QtFatalMsg:
        return LogPriority::error;
    case QtWarningMsg:
        return LogPriority::warning;
    default:
        return LogPriority::information;
    }
}

// The lock is held for the whole line, so lines from handler calls on different threads do not
// interleave; EINTR is retried and partial writes resume.
void writeWhole(const std::string& line) {
    static std::mutex writing;
    std::lock_guard lock(writing);
    const char* data = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        const ssize_t written = ::write(STDERR_FILENO, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return; // nowhere left to report it
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

void handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // The journal check runs once, at the first message, and its result is kept for the process.
    static const JournalPriorities priorities(standardErrorIsJournal());
    // The newline is added after formatting, so a one-line message gets exactly one priority
    // prefix.
    writeWhole(priorities.format(priorityOf(type), logLineText(context, message)) + "\n");
    // The fatal line is written before the abort, so it reaches the log.
    if (type == QtFatalMsg)
        std::abort();
}

void log(QtMsgType type, LogCategory area, const std::string& text) {
    const QLoggingCategory& category = area();
    // Disabled types return before any QString conversion is done.
    if (!category.isEnabled(type))
        return;
    // Passing the category name lets the handler's context.category pick the prefix.
    QMessageLogger logger(nullptr, 0, nullptr, category.categoryName());
    const QString message = QString::fromStdString(text);
    // noquote keeps the text free of the quotes and escaping QDebug adds around a QString.
    if (type == QtWarningMsg)
        logger.warning(category).noquote() << message;
    else if (type == QtCriticalMsg)
        logger.critical(category).noquote() << message;
    else
        logger.info(category).noquote() << message;
}

} // namespace

void logInfo(LogCategory category, const std::string& text) {
    log(QtInfoMsg, category, text);
}

void logWarning(LogCategory category, const std::string& text) {
    log(QtWarningMsg, category, text);
}

void logError(LogCategory category, const std::string& text) {
    log(QtCriticalMsg, category, text);
}

std::string logLineText(const QMessageLogContext& context, const QString& message) {
    // Areas without a prefix give the message unchanged.
    return prefixOf(context.category) + message.toStdString();
}

void installLogHandler() {
    qInstallMessageHandler(handleMessage);
}

} // namespace precivox
