/*
 * Answers a plain HTTP request that reached the TLS port. It looks for the blank line that ends
 * the head, checks that the first line reads METHOD TARGET HTTP/1.x, and keeps the last Host value
 * that fits in a URL. It then builds a 301 to the https URL of the same target. A head over the
 * limit gets 431, even while it is still incomplete.
 */
#include "HttpsRedirect.h"

#include <algorithm>
#include <cctype>

namespace precivox {

namespace {

// A redirect carries Location and an empty body; any other status gets a text body, so 431 and 400
// say Content-Length: 29.
std::string answer(const char* status, std::string_view location = {}) {
    const std::string body = location.empty() ? "This port speaks HTTPS only.\n" : "";
    std::string text = "HTTP/1.1 " + std::string(status) + "\r\n";
    if (!location.empty())
        text += "Location: " + std::string(location) + "\r\n";
    else
        text += "Content-Type: text/plain; charset=utf-8\r\n";
    return text + "Content-Length: " + std::to_string(body.size()) +
           "\r\nX-Content-Type-Options: nosniff\r\nConnection: close\r\n\r\n" + body;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// The colon must follow the name directly, and case is ignored: "Host:" and "HOST:" match, "Host
// :" does not.
bool namedAs(std::string_view line, std::string_view name) {
    return line.size() > name.size() && line[name.size()] == ':' &&
           std::equal(name.begin(), name.end(), line.begin(),
                      [](char a, char b) { return std::tolower(a) == std::tolower(b); });
}

// A host name or IPv4 address, an IPv6 one in brackets, and a port: nothing else goes into
// the Location, which the browser follows.
bool usableHost(std::string_view host) {
    if (host.empty())
        return false;
    return std::all_of(host.begin(), host.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
    });
}

// An origin-form target as sent, visible ASCII only; anything else is the root.
std::string_view usableTarget(std::string_view target) {
    const bool visible = std::all_of(target.begin(), target.end(),
                                     [](unsigned char c) { return c > 0x20 && c < 0x7f; });
    // A target such as "//x" or "/a b" is replaced by "/".
    return visible && target.starts_with('/') && !target.starts_with("//") ? target : "/";
}

} // namespace

std::optional<std::string> httpsRedirectAnswer(std::string_view received, std::string_view listener,
                                               std::size_t headLimit) {
    const auto headEnd = received.find("\r\n\r\n");
    if (headEnd == std::string_view::npos)
        return received.size() > headLimit
                   ? std::optional(answer("431 Request Header Fields Too Large"))
                   : std::nullopt;
    // The four bytes of the blank line count toward the limit: with 8192, a head whose blank line
    // starts at 8190 gets 431.
    if (headEnd + 4 > headLimit)
        return answer("431 Request Header Fields Too Large");
    std::string_view head = received.substr(0, headEnd);
    const auto lineEnd = std::min(head.find("\r\n"), head.size());
    const std::string_view requestLine = head.substr(0, lineEnd);
    const auto firstSpace = requestLine.find(' ');
    const auto lastSpace = requestLine.rfind(' ');
    // Two spaces at least: the target lies between the first and the last, and the last word must
    // start with HTTP/1.
    if (firstSpace == std::string_view::npos || firstSpace == lastSpace ||
        !requestLine.substr(lastSpace + 1).starts_with("HTTP/1."))
        return answer("400 Bad Request");
    const std::string_view target = requestLine.substr(firstSpace + 1, lastSpace - firstSpace - 1);
    std::string_view host = listener;
    // head starts at the CRLF before each line, so every pass strips it first. A later usable Host
    // replaces an earlier one; an unusable one is passed over.
    for (head.remove_prefix(lineEnd); !head.empty();) {
        head.remove_prefix(2);
        const std::string_view line = head.substr(0, std::min(head.find("\r\n"), head.size()));
        head.remove_prefix(line.size());
        if (namedAs(line, "host") && usableHost(trimmed(line.substr(5))))
            host = trimmed(line.substr(5));
    }
    return answer("301 Moved Permanently",
                  "https://" + std::string(host) + std::string(usableTarget(target)));
}

} // namespace precivox
