/*
 * Builds one log line per scan, timed from construction. finish logs it as info; fail logs it as
 * an error with the error text appended. Both convert the Latin-1 answer to UTF-8 and write "no
 * answer" when it is empty.
 */
#include "ScanLogLine.h"

#include "Latin1.h"
#include "Log.h"
#include "LogText.h"

namespace precivox {

ScanLogLine::ScanLogLine(int32_t terminal, std::string barcode)
    : terminal_(terminal), barcode_(std::move(barcode)), start_(std::chrono::steady_clock::now()) {}

void ScanLogLine::finish(const std::string& answer, const std::string& path) {
    if (answer.empty())
        logInfo(lcScan, text("no answer"));
    else
        logInfo(lcScan, text(latin1ToUtf8(answer) + ", " + oneLine(path)));
}

void ScanLogLine::fail(const std::string& answer, const std::string& error) {
    logError(lcScan,
             text((answer.empty() ? "no answer" : latin1ToUtf8(answer)) + ", error: " + error));
}

std::string ScanLogLine::text(const std::string& outcome) const {
    // Whole milliseconds since construction, truncated, so 1.9 ms shows as 1.
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start_);
    return "terminal " + std::to_string(terminal_) + ", barcode " + quotedForLog(barcode_) + ", " +
           escapedForLog(outcome) + " (" + std::to_string(elapsed.count()) + " ms)";
}

} // namespace precivox
