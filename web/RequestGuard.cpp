/*
 * Screens an HTTP/1.x byte stream byte by byte before the server parses it, and says whether each
 * chunk may pass, must be refused with a status, or ends the connection. A small state machine
 * reads the request line, then CRLF-ended header lines, gathering the few fields it judges, then
 * skips a counted body. At the blank line, endHead applies the body limit, the upgrade rule and
 * the HostRule. When a request has ended, the next inspect rebuilds the guard, so one instance
 * serves a connection's requests in turn.
 */
#include "RequestGuard.h"

#include "IntegerText.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <utility>

namespace precivox {

namespace {

constexpr std::size_t kMaxMethodLength = 20;

// NUL is tested apart because strchr finds the string's terminator for it, which would make NUL a
// token character.
bool isTokenCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           (c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr);
}

bool isFieldValueCharacter(char c) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes from 0x80 up pass; control bytes other than tab, and DEL, do not.
    return c == '\t' || (byte >= 0x20 && byte != 0x7F);
}

bool isTargetCharacter(char c) {
    // Bytes from 0x80 up fail whether char is signed or not.
    return c > 0x20 && c < 0x7F;
}

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string lowerCase(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// Matches whole items only, in a list already lower-cased: ",keep-alive, upgrade" holds "upgrade",
// but "upgraded" does not.
bool hasToken(std::string_view list, std::string_view token) {
    while (!list.empty()) {
        const auto comma = list.find(',');
        if (trimmed(list.substr(0, comma)) == token)
            return true;
        if (comma == std::string_view::npos)
            break;
        list.remove_prefix(comma + 1);
    }
    return false;
}

} // namespace

GuardVerdict RequestGuard::inspect(std::string_view bytes) {
    // The server answered the last request before it went back to reading.
    if (requestEnded_)
        startRequest();
    GuardVerdict verdict;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (requestEnded_) {
            // The server reads one request at a time and answers it before it reads on.
            verdict.action = GuardVerdict::Action::close;
            return verdict;
        }
        if (state_ == State::body) {
            // Body bytes go in bulk: with 10 left and 4 in the chunk, 4 are taken and 6 remain;
            // the loop's own ++i adds the last.
            const std::size_t taken = std::min(bodyLeft_, bytes.size() - i);
            bodyLeft_ -= taken;
            i += taken - 1;
            requestEnded_ = bodyLeft_ == 0;
        } else if (++headSize_ > limits_.head) {
            return inRequestLine_ ? refuse(414, "the request line is too long")
                                  : refuse(431, "the request's header is too long");
        } else if (state_ == State::lineFeed) {
            if (bytes[i] != '\n')
                return refuse(400, "a line ends in CR without LF");
            if (Refusal refusal = endLine())
                return *refusal;
        } else if (bytes[i] == '\r') {
            state_ = State::lineFeed;
        } else if (bytes[i] == '\n') {
            return refuse(400, "a line ends in LF without CR");
        } else {
            line_ += bytes[i];
        }
        // Bytes that follow a completed request in the same chunk turn this verdict into close at
        // the top of the loop.
        if (requestEnded_) {
            verdict.requestCompleted = true;
            verdict.closeAfterResponse = closeAfterResponse();
            verdict.upgraded = upgraded_;
        }
    }
    // Reported once, then cleared.
    verdict.continueExpected = std::exchange(continueExpected_, false);
    return verdict;
}

GuardVerdict RequestGuard::refuse(int status, std::string reason) {
    return {GuardVerdict::Action::refuse, status, std::move(reason)};
}

RequestGuard::Refusal RequestGuard::endLine() {
    Refusal refusal = inRequestLine_ ? readRequestLine() : readHeaderLine();
    line_.clear();
    return refusal;
}

RequestGuard::Refusal RequestGuard::readRequestLine() {
    const std::string_view line = line_;
    const auto methodEnd = line.find(' ');
    const auto targetEnd = line.find(' ', methodEnd + 1);
    // A line without spaces gives npos here, which the length test also refuses.
    if (methodEnd == 0 || methodEnd > kMaxMethodLength || targetEnd == std::string_view::npos ||
        !std::all_of(line.begin(), line.begin() + methodEnd,
                     [](char c) { return c >= 'A' && c <= 'Z'; }))
        return refuse(400, "the request line is not METHOD /TARGET HTTP/1.x");
    const std::string_view target = line.substr(methodEnd + 1, targetEnd - methodEnd - 1);
    const std::string_view version = line.substr(targetEnd + 1);
    if (target.empty() || target[0] != '/' ||
        !std::all_of(target.begin(), target.end(), isTargetCharacter) ||
        (version != "HTTP/1.1" && version != "HTTP/1.0"))
        return refuse(400, "the request line is not METHOD /TARGET HTTP/1.x");
    method_ = line.substr(0, methodEnd);
    // "/ws?x=1" gives the path "/ws".
    path_ = target.substr(0, target.find('?'));
    http10_ = version == "HTTP/1.0";
    inRequestLine_ = false;
    state_ = State::headerLine;
    return std::nullopt;
}

RequestGuard::Refusal RequestGuard::readHeaderLine() {
    state_ = State::headerLine;
    if (line_.empty())
        return endHead();
    const std::string_view line = line_;
    const auto colon = line.find(':');
    // A space is not a token character, so "Host : x" is refused.
    if (colon == 0 || colon == std::string_view::npos ||
        !std::all_of(line.begin(), line.begin() + colon, isTokenCharacter) ||
        !std::all_of(line.begin() + colon + 1, line.end(), isFieldValueCharacter))
        return refuse(400, "a header line is not NAME: VALUE");
    if (++headerFields_ > limits_.headerFields)
        return refuse(431, "the request has too many header fields");
    const std::string name = lowerCase(line.substr(0, colon));
    const std::string_view value = trimmed(line.substr(colon + 1));
    if (name == "content-length") {
        if (contentLengthSeen_ || value.empty() ||
            !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return refuse(400, "Content-Length is not one number");
        contentLengthSeen_ = true;
        // A number beyond 64 bits is beyond the limit too.
        contentLength_ = parseDecimal(value, SIZE_MAX).value_or(SIZE_MAX);
    } else if (name == "transfer-encoding") {
        // Any Transfer-Encoding, even beside Content-Length, ends in 411 at the end of the head.
        transferEncoding_ = true;
    } else if (name == "expect") {
        expectContinue_ = lowerCase(value) == "100-continue";
    } else if (name == "connection") {
        // Each Connection field is added as a further list item, so several fields read as one
        // list.
        connectionTokens_ += ',' + lowerCase(value);
    } else if (name == "upgrade") {
        // Values are joined with no separator: "websocket" and "h2c" in two fields give
        // "websocketh2c", which no served upgrade matches.
        upgrade_ += lowerCase(value);
    } else if (name == "host" || name == "origin") {
        // Which one a server reads of two is its own guess: the rule must see the same.
        auto& field = name == "host" ? host_ : origin_;
        if (field)
            return refuse(400, "the request has more than one " + name + " field");
        field = std::string(value);
    }
    return std::nullopt;
}

RequestGuard::Refusal RequestGuard::endHead() {
    // The checks go in this order: 411, 413, 400 for upgrades, then 403 from the HostRule.
    if (transferEncoding_)
        return refuse(411, "a body needs Content-Length");
    if (contentLength_ > limits_.body)
        return refuse(413, "the body is over " + std::to_string(limits_.body) + " bytes");
    // Qt's server takes any Connection header that holds "upgrade" for one.
    const bool upgrade = connectionTokens_.find("upgrade") != std::string::npos;
    if (upgrade && !upgradeServed())
        return refuse(400, "connection upgrades are not served");
    if (auto refusal = hostRule_.refusal({method_, http10_, host_, origin_, upgrade}))
        return refuse(403, std::move(*refusal));
    upgraded_ = upgrade;
    // A head without a body ends the request at its blank line; Expect: 100-continue counts only
    // when a body follows.
    if (contentLength_ == 0) {
        requestEnded_ = true;
    } else {
        bodyLeft_ = contentLength_;
        state_ = State::body;
        continueExpected_ = expectContinue_;
    }
    return std::nullopt;
}

// Keeps the limits, the rule and the WebSocket path; every other field starts anew.
void RequestGuard::startRequest() {
    *this = RequestGuard(limits_, hostRule_, webSocketPath_);
}

// Only the one exchange Qt's server hands over to its WebSocket server.
bool RequestGuard::upgradeServed() const {
    // Content-Length must be absent, even a 0, and Upgrade must be exactly websocket after
    // lower-casing.
    return !webSocketPath_.empty() && path_ == webSocketPath_ && method_ == "GET" && !http10_ &&
           hasToken(connectionTokens_, "upgrade") && upgrade_ == "websocket" && !contentLengthSeen_;
}

// HTTP/1.1 stays open unless Connection says close; HTTP/1.0 closes unless it says keep-alive.
bool RequestGuard::closeAfterResponse() const {
    return hasToken(connectionTokens_, "close") ||
           (http10_ && !hasToken(connectionTokens_, "keep-alive"));
}

} // namespace precivox
