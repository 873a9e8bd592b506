#include "ScanLogLine.h"

#include "Latin1.h"
#include "LogText.h"

#include <ostream>

namespace precivox {

ScanLogLine::ScanLogLine(std::ostream& log, int32_t terminal, std::string barcode)
    : log_(log), terminal_(terminal), barcode_(std::move(barcode)),
      start_(std::chrono::steady_clock::now()) {}

void ScanLogLine::finish(const std::string& answer, const std::string& path) {
    if (answer.empty())
        write("no answer");
    else
        write(latin1ToUtf8(answer) + ", " + oneLine(path));
}

void ScanLogLine::fail(const std::string& answer, const std::string& error) {
    write((answer.empty() ? "no answer" : latin1ToUtf8(answer)) + ", error: " + error);
}

void ScanLogLine::write(const std::string& outcome) {
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start_);
    log_ << "scan: terminal " << terminal_ << ", barcode " << quotedForLog(barcode_) << ", "
         << escapedForLog(outcome) << " (" << elapsed.count() << " ms)" << std::endl;
}

} // namespace precivox
