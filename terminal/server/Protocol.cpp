/*
 * Implements the terminal line protocol: LineSplitter frames received bytes, parseTerminalLine and
 * parseConfigFields turn a line into one TerminalLine alternative, and the builders below produce
 * outgoing lines. Each outgoing text passes through appendWireText, so no field can add a TAB, CR
 * or LF of its own. Configuration texts are bounded by configText on the way out and by
 * copyConfigText on the way in, so a record's field always keeps room for its terminating zero.
 */
#include "Protocol.h"

#include "IntegerText.h"

#include <cstring>

namespace precivox {

namespace {

constexpr std::string_view kHello = "HELLO";
constexpr std::string_view kScan = "SCAN";
constexpr std::string_view kConfig = "CONFIG";
constexpr int kConfigFieldCount = 8;

void appendWireText(std::string& out, std::string_view text) {
    for (char c : text)
        out += (c == '\t' || c == '\r' || c == '\n') ? ' ' : c;
}

void copyConfigText(char (&field)[kTerminalTextField], std::string_view text) {
    // Cut to kMaxConfigText, one byte below the field size, so that the zero written after the
    // text always fits.
    text = text.substr(0, kMaxConfigText);
    std::memcpy(field, text.data(), text.size());
    field[text.size()] = '\0';
}

std::string configFieldsLine(std::string_view command, const TConfigTerminal& config) {
    std::string line(command);
    line += ' ';
    // Seven texts, each followed by a TAB, then the display time in decimal: the eight fields that
    // parseConfigFields reads back.
    for (const auto* field : {&config.server, &config.client, &config.mask, &config.texts[0],
                              &config.texts[1], &config.texts[2], &config.texts[3]}) {
        appendWireText(line, configText(*field));
        line += '\t';
    }
    line += std::to_string(config.displayTime);
    line += '\n';
    return line;
}

std::string commandLine(std::string_view command) {
    std::string line(command);
    line += '\n';
    return line;
}

} // namespace

bool LineSplitter::feed(std::string_view bytes, std::vector<std::string>& lines) {
    while (!overflowed_ && !bytes.empty()) {
        const auto end = bytes.find('\n');
        const auto piece = bytes.substr(0, end);
        // The LF is not counted. A line of exactly 1023 bytes passes and one of 1024 overflows,
        // also when it arrives in pieces over several calls.
        if (partial_.size() + piece.size() > kMaxLineLength) {
            // Lines completed earlier in this same call are already in `lines` and stay there.
            overflowed_ = true;
            partial_.clear();
            break;
        }
        // A piece without an LF waits in partial_ for the next call.
        partial_.append(piece);
        if (end == std::string_view::npos)
            break;
        lines.push_back(std::move(partial_));
        partial_.clear();
        bytes.remove_prefix(end + 1);
    }
    return !overflowed_;
}

TerminalLine parseTerminalLine(std::string_view line) {
    // The barcode keeps a CR before the LF, so SCAN is recognised before the CR goes.
    if (line.starts_with("SCAN "))
        return ScanLine{std::string(line.substr(kScan.size() + 1))};
    if (line.ends_with('\r'))
        line.remove_suffix(1);

    const auto blank = line.find(' ');
    // Commands match case-sensitively on the text before the first blank. The argument is
    // everything after that blank, further blanks included.
    const auto command = line.substr(0, blank);
    const auto argument =
        blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
    if (command == kHello) {
        // A zero is refused like a number that does not parse or exceeds INT32_MAX, so HELLO never
        // registers terminal 0.
        const auto number = parseDecimal(argument, INT32_MAX);
        if (!number || *number == 0)
            return BadHelloLine{};
        return HelloLine{static_cast<int32_t>(*number)};
    }
    if (command == kScan) // "SCAN" alone: an empty barcode
        return ScanLine{};
    if (command == kConfig) {
        auto config = parseConfigFields(argument);
        if (!config)
            return BadConfigLine{};
        return ConfigLine{*config};
    }
    return UnknownLine{};
}

std::optional<TConfigTerminal> parseConfigFields(std::string_view fields) {
    std::string_view parts[kConfigFieldCount];
    for (int i = 0; i < kConfigFieldCount; ++i) {
        const auto tab = fields.find('\t');
        const bool last = i == kConfigFieldCount - 1;
        // Exactly seven TABs are required. A missing one fails at the field that needs it, and an
        // eighth is found while reading the last field. Example: six TABs fail at i = 6.
        if (last != (tab == std::string_view::npos))
            return std::nullopt;
        parts[i] = fields.substr(0, tab);
        if (!last)
            fields.remove_prefix(tab + 1);
    }
    // Bounded by UINT8_MAX so that the cast below keeps the value.
    const auto time = parseDecimal(parts[7], UINT8_MAX);
    if (!time)
        return std::nullopt;

    // Zero-initialised, so the terminal number stays 0 and the bytes after each text are zero.
    TConfigTerminal config{};
    copyConfigText(config.server, parts[0]);
    copyConfigText(config.client, parts[1]);
    copyConfigText(config.mask, parts[2]);
    for (int i = 0; i < 4; ++i)
        copyConfigText(config.texts[i], parts[3 + i]);
    config.displayTime = static_cast<uint8_t>(*time);
    return config;
}

std::string_view boundedText(const char* text, int64_t maxLength) {
    // A zero length also gives the empty text, before memchr is ever reached.
    if (text == nullptr || maxLength <= 0)
        return {};
    // memchr stops at maxLength, so a field filled to its end without a zero byte yields exactly
    // maxLength bytes, and nothing beyond them is read.
    const auto* zero = static_cast<const char*>(std::memchr(text, '\0', maxLength));
    return {text,
            zero ? static_cast<std::size_t>(zero - text) : static_cast<std::size_t>(maxLength)};
}

std::string_view configText(const char (&field)[kTerminalTextField]) {
    return boundedText(field, kMaxConfigText);
}

std::string wireText(std::string_view text) {
    std::string out;
    appendWireText(out, text);
    return out;
}

std::string welcomeLine(int32_t terminal) {
    return "WELCOME " + std::to_string(terminal) + '\n';
}

std::string priceLine(std::string_view description, std::string_view price) {
    std::string line = "PRICE ";
    appendWireText(line, description);
    line += '\t';
    appendWireText(line, price);
    line += '\n';
    return line;
}

std::string notFoundLine() {
    return commandLine("NOTFOUND");
}

std::string aliveLine() {
    return commandLine("ALIVE");
}

std::string getConfigLine() {
    return commandLine("GETCONFIG");
}

std::string setConfigLine(const TConfigTerminal& config) {
    return configFieldsLine("SETCONFIG", config);
}

std::string configLine(const TConfigTerminal& config) {
    return configFieldsLine(kConfig, config);
}

std::string errorLine(std::string_view reason) {
    std::string line = "ERROR ";
    appendWireText(line, reason);
    line += '\n';
    return line;
}

} // namespace precivox
