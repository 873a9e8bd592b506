/*
 * Turns a ScanReport into its single log line. The line gives the answer as PRICE or NOTFOUND,
 * then either the error or how the answer was found, then the wait and service times. It is logged
 * as an error whenever an error text is present.
 */
#include "ScanReport.h"

#include "Latin1.h"
#include "Log.h"
#include "LogText.h"

namespace precivox {

namespace {

std::string milliseconds(std::chrono::steady_clock::duration duration) {
    return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(duration).count());
}

std::string answerText(const ScanAnswers::Record& sent) {
    switch (sent.answer) {
    case ScanAnswers::Record::Answer::price:
        return "PRICE \"" + latin1ToUtf8(sent.description) + "\" " + latin1ToUtf8(sent.price);
    case ScanAnswers::Record::Answer::notFound:
        return "NOTFOUND";
    case ScanAnswers::Record::Answer::none:
        break;
    }
    return "no answer";
}

std::string pathText(const ScanAnswers::Record& sent) {
    // The explanation is collapsed to one line and the scale label goes first: label "x", path
    // "rule" and explanation "a" give "x, rule a".
    const std::string path =
        sent.explanation.empty() ? sent.path : sent.path + " " + oneLine(sent.explanation);
    return sent.label.empty() ? path : sent.label + ", " + path;
}

} // namespace

void logScan(const ScanReport& report) {
    // An error replaces the path. With no answer and no error, nothing follows "no answer", since
    // there is no path to give.
    const std::string outcome =
        answerText(report.sent) + (report.error.empty()
                                       ? (report.sent.answer == ScanAnswers::Record::Answer::none
                                              ? std::string()
                                              : ", " + pathText(report.sent))
                                       : ", error: " + report.error);
    const std::string text =
        (report.terminal == kNoTerminal ? std::string("no terminal")
                                        : "terminal " + std::to_string(report.terminal)) +
        ", barcode " + quotedForLog(report.barcode) + ", " + escapedForLog(outcome) + " (wait " +
        milliseconds(report.wait) + " ms, service " + milliseconds(report.service) + " ms)";
    if (report.error.empty())
        logInfo(lcScan, text);
    else
        logError(lcScan, text);
}

} // namespace precivox
