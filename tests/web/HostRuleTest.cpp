/*
 * Tests HostRule::refusal, which weighs a request's method, HTTP/1.0 flag, Host, Origin and wish
 * to upgrade and gives a reason to refuse it, or nullopt to allow it. On loopback only a Host that
 * names loopback together with the listening port passes; off loopback any Host passes. An Origin
 * is compared with the scheme, host and port that the Host names, on changing requests and
 * upgrades or on every request, depending on the OriginRule.
 */
#include "HostRule.h"

#include <gtest/gtest.h>

namespace precivox {
namespace {

TEST(HostRule, OnLoopbackAnswersOnlyRequestsThatNameTheBoxWithItsPort) {
    // The first argument is whether the rule is for a loopback listener, the second its port.
    const HostRule rule(true, 7580);
    // Allowed: any 127.x.y.z written as four parts, localhost in any case, one trailing dot and
    // [::1], each with exactly the port. Refused: names that only begin with these, userinfo, two
    // dots, a missing, empty, signed or doubled port, short or single-integer IPv4 forms, and
    // other addresses.
    const struct {
        const char* host;
        bool allowed;
    } cases[] = {
        {"127.0.0.1:7580", true},
        {"127.1.2.3:7580", true},
        {"localhost:7580", true},
        {"LocalHost:7580", true},
        {"localhost.:7580", true},
        {"127.0.0.1.:7580", true},
        {"[::1]:7580", true},
        {"evil.example:7580", false},
        {"127.0.0.1.evil.example:7580", false},
        {"localhost.evil.example:7580", false},
        {"app.localhost:7580", false},
        {"localhost..:7580", false},
        {"user@localhost:7580", false},
        {"127.0.0.1:7581", false},
        {"127.0.0.1", false},
        {"localhost", false},
        {"127.0.0.1:", false},
        {"127.0.0.1:+7580", false},
        {"127.0.0.1:7580:7580", false},
        {"128.0.0.1:7580", false},
        {"0.0.0.0:7580", false},
        {"127.1:7580", false},
        {"127.0.0.1.5:7580", false},
        {"2130706433:7580", false},
        {"[::2]:7580", false},
        {"[::1]", false},
        {"[::1]7580", false},
        {"", false},
    };
    // The fields passed, in order: method, whether the request is HTTP/1.0, Host, Origin.
    for (const auto& c : cases)
        EXPECT_EQ(rule.refusal({"GET", false, c.host, {}}) == std::nullopt, c.allowed) << c.host;

    // HTTP/1.1 requires Host, so its absence is refused on loopback, while HTTP/1.0 may leave it
    // out.
    EXPECT_NE(rule.refusal({"GET", false, {}, {}}), std::nullopt) << "HTTP/1.1 without Host";
    EXPECT_EQ(rule.refusal({"GET", true, {}, {}}), std::nullopt) << "HTTP/1.0 without Host";

    // On port 80 the Host may leave the port out, since 80 is http's default; any other port is
    // still refused.
    const HostRule onPort80(true, 80);
    EXPECT_EQ(onPort80.refusal({"GET", false, "localhost", {}}), std::nullopt);
    EXPECT_EQ(onPort80.refusal({"GET", false, "localhost:80", {}}), std::nullopt);
    EXPECT_NE(onPort80.refusal({"GET", false, "localhost:7580", {}}), std::nullopt);

    const HostRule offLoopback(false, 7580);
    const HostRule overTls(false, 7580, OriginRule::changes, Scheme::https);
    EXPECT_EQ(offLoopback.refusal({"GET", false, "store-box:7580", {}}), std::nullopt);
    // Off loopback even a missing Host passes.
    EXPECT_EQ(offLoopback.refusal({"GET", false, {}, {}}), std::nullopt);
}

TEST(HostRule, ChangesCarryingAnOriginMustComeFromTheOneTheHostNames) {
    // changes checks the Origin only on changing methods and upgrades; everyRequest checks it on
    // reads too.
    const HostRule changes(true, 7580, OriginRule::changes);
    const HostRule every(true, 7580, OriginRule::everyRequest);
    const HostRule offLoopback(false, 7580);
    const HostRule overTls(false, 7580, OriginRule::changes, Scheme::https);
    const char* const own = "http://127.0.0.1:7580";
    const struct {
        const char* name;
        const HostRule& rule;
        const char* method;
        const char* host;
        // nullopt stands for a request with no Origin field, which the cases show is let through.
        std::optional<std::string_view> origin;
        bool allowed;
    } cases[] = {
        {"a read from elsewhere", changes, "GET", "127.0.0.1:7580", "http://evil.example", true},
        {"POST from elsewhere", changes, "POST", "127.0.0.1:7580", "http://evil.example", false},
        {"PUT from elsewhere", changes, "PUT", "127.0.0.1:7580", "http://evil.example", false},
        {"DELETE from elsewhere", changes, "DELETE", "127.0.0.1:7580", "http://evil.example",
         false},
        {"POST from its own origin", changes, "POST", "127.0.0.1:7580", own, true},
        {"POST without Origin", changes, "POST", "127.0.0.1:7580", std::nullopt, true},
        {"POST naming the box otherwise", changes, "POST", "127.0.0.1:7580",
         "http://localhost:7580", false},
        {"POST from another port", changes, "POST", "127.0.0.1:7580", "http://127.0.0.1:8080",
         false},
        {"POST from port 80", changes, "POST", "127.0.0.1:7580", "http://127.0.0.1", false},
        {"POST over HTTPS", changes, "POST", "127.0.0.1:7580", "https://127.0.0.1:7580", false},
        {"POST from an opaque origin", changes, "POST", "127.0.0.1:7580", "null", false},
        {"POST with a path", changes, "POST", "127.0.0.1:7580", "http://127.0.0.1:7580/", false},
        {"POST, Host in capitals", changes, "POST", "LOCALHOST:7580", "http://localhost:7580",
         true},
        {"every request: a read from elsewhere", every, "GET", "127.0.0.1:7580",
         "http://evil.example", false},
        {"every request: a read of its own", every, "GET", "127.0.0.1:7580", own, true},
        {"off loopback, its own", offLoopback, "POST", "store-box:7580", "http://store-box:7580",
         true},
        {"off loopback, from elsewhere", offLoopback, "POST", "store-box:7580",
         "http://evil.example:7580", false},
        {"over TLS, its own", overTls, "POST", "store-box:7580", "https://store-box:7580", true},
        {"over TLS, from its plain twin", overTls, "POST", "store-box:7580",
         "http://store-box:7580", false},
        {"over TLS, port 443 left out", overTls, "POST", "store-box", "https://store-box:443",
         true},
        {"over TLS, from elsewhere", overTls, "POST", "store-box:7580", "https://evil.example:7580",
         false},
        {"an upgrade from elsewhere", changes, "UPGRADE", "127.0.0.1:7580", "http://evil.example",
         false},
        {"an upgrade from another port", offLoopback, "UPGRADE", "store-box:7590",
         "http://store-box:7580", false},
        {"an upgrade of its own", offLoopback, "UPGRADE", "store-box:7590", "http://store-box:7590",
         true},
        {"an upgrade without Origin", offLoopback, "UPGRADE", "store-box:7590", std::nullopt, true},
    };
    // "UPGRADE": a GET asking for a WebSocket.
    for (const auto& c : cases) {
        // An upgrade goes in as a GET with the fifth field set, and the cases show it is checked
        // like a change even though its method is GET.
        const bool upgrade = std::string_view(c.method) == "UPGRADE";
        EXPECT_EQ(c.rule.refusal({upgrade ? "GET" : c.method, false, c.host, c.origin, upgrade}) ==
                      std::nullopt,
                  c.allowed)
            << c.name;
    }
    // Off loopback, an HTTP/1.0 POST that carries an Origin but no Host is refused, since there is
    // nothing to match the Origin against.
    EXPECT_NE(offLoopback.refusal({"POST", true, {}, "http://store-box:7580"}), std::nullopt)
        << "no Host to compare with";
}

} // namespace
} // namespace precivox
