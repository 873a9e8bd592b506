/*
 * Turns a message box into one log line, logged as an error only for the error icon.
 */
#include "LogPrompter.h"

#include "Log.h"
#include "LogText.h"

namespace precivox {

void LogPrompter::showMessage(const std::string& caption, const std::string& text,
                              MessageIcon icon) {
    // Any icon other than error or information is logged as a plain message.
    const char* kind = icon == MessageIcon::error         ? "error"
                       : icon == MessageIcon::information ? "information"
                                                          : "message";
    // The text is made one line and escaped, so each box yields exactly one log line.
    const std::string line =
        std::string(kind) + " box [" + caption + "]: " + escapedForLog(oneLine(text));
    if (icon == MessageIcon::error)
        logError(lcBoxes, line);
    else
        logInfo(lcBoxes, line);
}

} // namespace precivox
