#include "LogPrompter.h"

#include "LogText.h"

#include <ostream>

namespace precivox {

void LogPrompter::showMessage(const std::string& caption, const std::string& text,
                              MessageIcon icon) {
    const char* kind = icon == MessageIcon::error         ? "error"
                       : icon == MessageIcon::information ? "information"
                                                          : "message";
    log_ << kind << " box [" << caption << "]: " << escapedForLog(oneLine(text)) << std::endl;
}

} // namespace precivox
