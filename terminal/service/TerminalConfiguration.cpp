/*
 * Converts between the UTF-8 configuration the window edits and the fixed-field record the library
 * sends and receives, turning each text into Latin-1 or back on the way.
 */
#include "TerminalConfiguration.h"

#include "Latin1.h"

#include <algorithm>
#include <cstring>

namespace precivox {

namespace {

void copyText(char (&field)[kTerminalTextField], const std::string& utf8) {
    const std::string latin1 = utf8ToLatin1(utf8);
    // One byte is kept for the terminator, so a text as long as the field or longer keeps only its
    // first field-size-minus-one characters.
    const size_t length = std::min(latin1.size(), sizeof field - 1);
    std::memcpy(field, latin1.data(), length);
    field[length] = '\0';
}

std::string fieldText(const char (&field)[kTerminalTextField]) {
    // strnlen bounds the read at the field's size, so a field with no zero byte yields all its
    // characters instead of running past it.
    return latin1ToUtf8(std::string(field, strnlen(field, kTerminalTextField)));
}

} // namespace

TConfigTerminal configurationRecord(int32_t terminal, const TerminalConfiguration& configuration) {
    TConfigTerminal record{};
    record.terminal = terminal;
    copyText(record.server, configuration.server);
    copyText(record.client, configuration.client);
    copyText(record.mask, configuration.mask);
    for (size_t i = 0; i < configuration.texts.size(); ++i)
        copyText(record.texts[i], configuration.texts[i]);
    record.displayTime = configuration.displayTime;
    return record;
}

TerminalConfiguration configurationOf(const TConfigTerminal& record) {
    TerminalConfiguration configuration;
    configuration.server = fieldText(record.server);
    configuration.client = fieldText(record.client);
    configuration.mask = fieldText(record.mask);
    for (size_t i = 0; i < configuration.texts.size(); ++i)
        configuration.texts[i] = fieldText(record.texts[i]);
    configuration.displayTime = record.displayTime;
    return configuration;
}

} // namespace precivox
