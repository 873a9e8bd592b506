#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace precivox {

// Which requests that carry Origin must come from the listener's own origin: that of the
// Host they name.
enum class OriginRule {
    changes,      // those that change something: any method but GET and HEAD
    everyRequest, // all of them, reading ones too
};

// What a request says of where it goes and where it comes from, its header fields as
// received (nothing for a field it lacks).
struct RequestAddressing {
    std::string_view method;
    bool http10 = false;
    std::optional<std::string_view> host;
    std::optional<std::string_view> origin;
    // A connection upgrade (a WebSocket): whatever the rule, its Origin is checked, so that a
    // page of another site cannot open one from a browser.
    bool upgrade = false;
};

// What the listener speaks, and so the scheme of its own origin.
enum class Scheme { http, https };

// Whom a listener answers. On a loopback address only requests whose Host names the box
// itself (a loopback address or localhost) with the listener's port: a page elsewhere that
// makes its own name point at 127.0.0.1 reaches nothing, since its requests name it. And,
// on any address, per the OriginRule, only requests from the listener's own origin: its
// scheme and the Host the request names.
class HostRule {
public:
    // Off loopback by default: only the origin is checked.
    HostRule() = default;
    HostRule(bool loopback, uint16_t port, OriginRule origin = OriginRule::changes,
             Scheme scheme = Scheme::http)
        : loopback_(loopback), port_(port), origin_(origin), scheme_(scheme) {}

    // Why the request may not go on (its answer is 403), or nothing when it may.
    std::optional<std::string> refusal(const RequestAddressing& request) const;

private:
    bool loopback_ = false;
    uint16_t port_ = 0;
    OriginRule origin_ = OriginRule::changes;
    Scheme scheme_ = Scheme::http;
};

} // namespace precivox
