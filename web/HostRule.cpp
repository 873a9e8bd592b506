#include "HostRule.h"

#include "IntegerText.h"

#include <QHostAddress>
#include <QString>
#include <algorithm>
#include <cctype>

namespace precivox {

namespace {

// A Host's or an Origin's host and port, as comparable text.
struct Authority {
    std::string host; // lower case, without a trailing dot; an IPv6 address in its brackets
    uint16_t port = 0;
    bool operator==(const Authority&) const = default;
};

uint16_t defaultPort(Scheme scheme) {
    return scheme == Scheme::https ? 443 : 80;
}

std::string_view prefix(Scheme scheme) {
    return scheme == Scheme::https ? "https://" : "http://";
}

bool isNameCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
}

bool isIpv6Character(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
}

std::optional<uint16_t> portOf(std::string_view text) {
    const auto port = parseDecimal(text, 65535);
    if (!port || *port == 0)
        return std::nullopt;
    return static_cast<uint16_t>(*port);
}

// "HOST[:PORT]", HOST a name, a dotted address or an IPv6 address in brackets; the
// scheme's port when none is given. Nothing for text that is none of these.
std::optional<Authority> parseAuthority(std::string_view text, Scheme scheme) {
    Authority authority{{}, defaultPort(scheme)};
    std::string_view host = text;
    std::optional<std::string_view> port;
    if (text.starts_with('[')) {
        const auto close = text.find(']');
        if (close == std::string_view::npos || close < 3 ||
            !std::all_of(text.begin() + 1, text.begin() + close, isIpv6Character))
            return std::nullopt;
        host = text.substr(0, close + 1);
        const std::string_view rest = text.substr(close + 1);
        if (!rest.empty() && !rest.starts_with(':'))
            return std::nullopt;
        if (!rest.empty())
            port = rest.substr(1);
    } else {
        const auto colon = text.find(':');
        if (colon != std::string_view::npos) {
            host = text.substr(0, colon);
            port = text.substr(colon + 1);
        }
        // A fully qualified name may end in a dot: "localhost." is localhost.
        if (host.ends_with('.'))
            host.remove_suffix(1);
        if (host.empty() || !std::all_of(host.begin(), host.end(), isNameCharacter))
            return std::nullopt;
    }
    if (port) {
        const auto number = portOf(*port);
        if (!number)
            return std::nullopt;
        authority.port = *number;
    }
    authority.host.resize(host.size());
    std::transform(host.begin(), host.end(), authority.host.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return authority;
}

// "SCHEME://HOST[:PORT]" of the given scheme, as browsers send it: nothing else ("null", a
// path, another scheme).
std::optional<Authority> parseOrigin(std::string_view text, Scheme scheme) {
    const std::string_view start = prefix(scheme);
    if (text.size() <= start.size() ||
        !std::equal(start.begin(), start.end(), text.begin(), [](char a, char b) {
            return a == std::tolower(static_cast<unsigned char>(b));
        }))
        return std::nullopt;
    return parseAuthority(text.substr(start.size()), scheme);
}

// Four decimal parts, the first 127: no short or octal forms, which browsers never send.
bool isLoopbackIpv4(std::string_view host) {
    for (int i = 0; i < 4; ++i) {
        const auto dot = host.find('.');
        if ((dot == std::string_view::npos) != (i == 3))
            return false;
        const std::string_view part = host.substr(0, dot);
        const auto value = part.size() <= 3 ? parseDecimal(part, 255) : std::nullopt;
        if (!value || (i == 0 && *value != 127))
            return false;
        host.remove_prefix(i == 3 ? host.size() : dot + 1);
    }
    return true;
}

bool namesTheBox(const Authority& authority) {
    const std::string& host = authority.host;
    if (host.starts_with('['))
        return QHostAddress(QString::fromStdString(host.substr(1, host.size() - 2))).isLoopback();
    return host == "localhost" || isLoopbackIpv4(host);
}

bool changesSomething(std::string_view method) {
    return method != "GET" && method != "HEAD";
}

} // namespace

std::optional<std::string> HostRule::refusal(const RequestAddressing& request) const {
    const auto named = request.host ? parseAuthority(*request.host, scheme_) : std::nullopt;
    if (loopback_ && (request.host || !request.http10) &&
        (!named || !namesTheBox(*named) || named->port != port_))
        return "the request's Host is not this listener on the box itself";
    const bool originChecked =
        origin_ == OriginRule::everyRequest || request.upgrade || changesSomething(request.method);
    if (request.origin && originChecked &&
        (!named || parseOrigin(*request.origin, scheme_) != named))
        return "the request comes from a page of another origin";
    return std::nullopt;
}

} // namespace precivox
