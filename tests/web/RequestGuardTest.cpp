/*
 * Tests RequestGuard, which inspects a connection's bytes as they arrive and gives a GuardVerdict:
 * pass, refuse with a status, or close. The verdict also says whether a request completed, whether
 * to close after answering, whether the client waits for 100-continue and whether an upgrade was
 * accepted. Most cases run both whole and byte by byte, to show that the verdict does not depend
 * on how the bytes are split. The limits shown are an 8 KiB head, 100 header fields and a 64 KiB
 * body.
 */
#include "RequestGuard.h"

#include <gtest/gtest.h>
#include <string>

namespace precivox {
namespace {

using Action = GuardVerdict::Action;

// What the guard makes of a connection's bytes shown in one piece, or byte by byte: the
// first verdict that is not "pass", else whether the last byte ended a request.
struct Outcome {
    // The defaults are a pass with nothing completed: the outcome of half a request.
    Action action = Action::pass;
    int status = 0;
    bool completed = false;
    bool closeAfterResponse = false;
    bool operator==(const Outcome&) const = default;
};

// Lets gtest print outcomes that differ.
std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
    return out << "action " << static_cast<int>(outcome.action) << " status " << outcome.status
               << " completed " << outcome.completed << " close " << outcome.closeAfterResponse;
}

Outcome outcomeOf(const GuardVerdict& verdict) {
    return {verdict.action, verdict.status, verdict.requestCompleted, verdict.closeAfterResponse};
}

// A fresh guard with default limits and the given HostRule; the default HostRule lets requests
// without Host through, as the first cases show.
Outcome inOnePiece(const std::string& bytes, HostRule hostRule = {}) {
    RequestGuard guard({}, hostRule);
    return outcomeOf(guard.inspect(bytes));
}

// Feeds one byte at a time and stops at the first verdict that is not a pass; otherwise the last
// byte's verdict tells whether it ended the request.
Outcome byteByByte(const std::string& bytes, HostRule hostRule = {}) {
    RequestGuard guard({}, hostRule);
    GuardVerdict verdict;
    for (char c : bytes) {
        verdict = guard.inspect(std::string_view(&c, 1));
        if (verdict.action != Action::pass)
            break;
    }
    return outcomeOf(verdict);
}

// The size counts the whole head including the final CRLF CRLF, so withHeadOf(8192) is exactly
// 8192 bytes; size must exceed the prefix plus 4.
std::string withHeadOf(std::size_t size) {
    const std::string start = "GET / HTTP/1.1\r\nX-Fill: ";
    return start + std::string(size - start.size() - 4, 'a') + "\r\n\r\n";
}

// `count` header fields, the last of them Content-Length.
std::string withFields(int count) {
    // withFields(100) gives 99 X- fields plus Content-Length, 100 in all.
    std::string request = "POST / HTTP/1.1\r\n";
    for (int i = 1; i < count; ++i)
        request += "X-" + std::to_string(i) + ": v\r\n";
    return request + "Content-Length: 3\r\n\r\nabc";
}

const Outcome kPassed{Action::pass, 0, true, false};
const Outcome kPassedThenClose{Action::pass, 0, true, true};
// A refusal never completes the request and never asks to close after answering.
Outcome refused(int status) {
    return {Action::refuse, status, false, false};
}

TEST(RequestGuard, PassesRequestsWithinTheLimitsAndRefusesTheRest) {
    // Exactly the 65536-byte body limit.
    const std::string body64k(64 * 1024, 'b');
    const struct {
        const char* name;
        std::string bytes;
        Outcome outcome;
    } cases[] = {
        {"plain GET", "GET /livez HTTP/1.1\r\nHost: x\r\n\r\n", kPassed},
        {"no headers at all", "GET / HTTP/1.1\r\n\r\n", kPassed},
        {"head at the limit", withHeadOf(8192), kPassed},
        {"head over the limit", withHeadOf(8193), refused(431)},
        {"100 header fields", withFields(100), kPassed},
        {"101 header fields", withFields(101), refused(431)},
        {"request line over the limit", "GET /" + std::string(8200, 'a') + " HTTP/1.1\r\n\r\n",
         refused(414)},
        {"body at the limit", "POST /x HTTP/1.1\r\nContent-Length: 65536\r\n\r\n" + body64k,
         kPassed},
        {"body over the limit, before it comes",
         "POST /x HTTP/1.1\r\nContent-Length: 65537\r\n\r\n", refused(413)},
        {"a length beyond any number",
         "POST /x HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n", refused(413)},
        {"leading zeros", "POST /x HTTP/1.1\r\nContent-Length: 0003\r\n\r\nabc", kPassed},
        {"zero written twice", "POST /x HTTP/1.1\r\nContent-Length: 00\r\n\r\n", kPassed},
        {"two lengths", "POST /x HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 1\r\n\r\na",
         refused(400)},
        {"a length that is no number", "POST /x HTTP/1.1\r\nContent-Length: 1x\r\n\r\n",
         refused(400)},
        {"chunked", "POST /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n1\r\na\r\n0\r\n\r\n",
         refused(411)},
        {"upgrade",
         "GET / HTTP/1.1\r\nConnection: keep-alive, Upgrade\r\nUpgrade: websocket\r\n\r\n",
         refused(400)},
        {"upgrade within a word", "GET / HTTP/1.1\r\nConnection: x-upgrade\r\n\r\n", refused(400)},
        {"lower-case method", "get / HTTP/1.1\r\n\r\n", refused(400)},
        {"absolute target", "GET http://x/ HTTP/1.1\r\n\r\n", refused(400)},
        {"HTTP/2 line", "GET / HTTP/2.0\r\n\r\n", refused(400)},
        {"two blanks", "GET  / HTTP/1.1\r\n\r\n", refused(400)},
        {"bare LF", "GET / HTTP/1.1\nHost: x\n\n", refused(400)},
        {"CR alone", "GET / HTTP/1.1\rX\r\n\r\n", refused(400)},
        {"header without colon", "GET / HTTP/1.1\r\nHost x\r\n\r\n", refused(400)},
        {"folded header", "GET / HTTP/1.1\r\nX: a\r\n b\r\n\r\n", refused(400)},
        {"control byte in a value", std::string("GET / HTTP/1.1\r\nX: a") + '\0' + "b\r\n\r\n",
         refused(400)},
        {"leading blank line", "\r\nGET / HTTP/1.1\r\n\r\n", refused(400)},
        {"asks to close", "GET / HTTP/1.1\r\nConnection: close\r\n\r\n", kPassedThenClose},
        {"HTTP/1.0", "GET / HTTP/1.0\r\n\r\n", kPassedThenClose},
        {"HTTP/1.0 keep-alive", "GET / HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n", kPassed},
        {"half a request", "GET / HTTP/1.1\r\nHost:", Outcome{}},
    };
    // The 413 comes from Content-Length alone, before any body byte, and a length too big for any
    // integer is 413 too. Leading zeros pass, a repeated length is 400 even when equal, chunked is
    // 411, and "upgrade" anywhere in Connection is refused when no upgrade path is set.
    for (const auto& c : cases) {
        EXPECT_EQ(inOnePiece(c.bytes), c.outcome) << c.name << ", in one piece";
        EXPECT_EQ(byteByByte(c.bytes), c.outcome) << c.name << ", byte by byte";
    }
}

TEST(RequestGuard, RefusesRequestsTheHostRuleRefusesBeforeTheirBody) {
    const HostRule onLoopback(true, 7580);
    // A head not yet ended; each case adds its Host and Origin.
    const std::string post = "POST /login HTTP/1.1\r\nContent-Length: 1\r\n";
    const struct {
        const char* name;
        std::string bytes;
        Outcome outcome;
    } cases[] = {
        {"its own Host", "GET / HTTP/1.1\r\nHost: localhost:7580\r\n\r\n", kPassed},
        {"a foreign Host", "GET / HTTP/1.1\r\nHost: evil.example:7580\r\n\r\n", refused(403)},
        {"no Host", "GET / HTTP/1.1\r\n\r\n", refused(403)},
        {"HTTP/1.0 without Host", "GET / HTTP/1.0\r\n\r\n", kPassedThenClose},
        {"a change from elsewhere",
         post + "Host: 127.0.0.1:7580\r\nOrigin: http://evil.example\r\n\r\n", refused(403)},
        {"a change from its own origin",
         post + "Host: 127.0.0.1:7580\r\nOrigin: http://127.0.0.1:7580\r\n\r\na", kPassed},
        {"two Hosts", "GET / HTTP/1.1\r\nHost: localhost:7580\r\nHost: evil.example\r\n\r\n",
         refused(400)},
        {"two Origins",
         post + "Host: 127.0.0.1:7580\r\nOrigin: http://127.0.0.1:7580\r\nOrigin: null\r\n\r\n",
         refused(400)},
    };
    // The cases show the Host rule is applied once the head is whole: a refused POST gets 403
    // without its body, while two Hosts or two Origins are 400 rather than 403.
    for (const auto& c : cases) {
        EXPECT_EQ(inOnePiece(c.bytes, onLoopback), c.outcome) << c.name << ", in one piece";
        EXPECT_EQ(byteByByte(c.bytes, onLoopback), c.outcome) << c.name << ", byte by byte";
    }
}

TEST(RequestGuard, ClosesOnBytesAfterAWholeRequestAndTakesTheNextOnceAnswered) {
    const std::string request = "POST /x HTTP/1.1\r\nContent-Length: 2\r\n\r\nab";
    // Bytes after a whole request in the same piece, a second request or a stray CRLF, close the
    // connection.
    EXPECT_EQ(inOnePiece(request + request).action, Action::close);
    EXPECT_EQ(inOnePiece(request + "\r\n").action, Action::close);

    // Given one whole request at a time, the guard starts afresh after each, so the limits apply
    // per request.
    RequestGuard guard;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(outcomeOf(guard.inspect(request)), kPassed) << "request " << i;
    EXPECT_EQ(outcomeOf(guard.inspect(withHeadOf(8193))), refused(431)) << "limits per request";
}

// A listener that takes WebSockets on /socket, on loopback port 7590.
TEST(RequestGuard, LetsOnlyAWebSocketOfItsOwnOriginUpgradeItsOnePath) {
    const std::string head =
        "Host: 127.0.0.1:7590\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n";
    const struct {
        const char* name;
        std::string bytes;
        int status; // 0: passed as an upgrade
    } cases[] = {
        {"its path", "GET /socket HTTP/1.1\r\n" + head + "\r\n", 0},
        {"with a query", "GET /socket?terminal=3 HTTP/1.1\r\n" + head + "\r\n", 0},
        {"its own origin",
         "GET /socket HTTP/1.1\r\n" + head + "Origin: http://127.0.0.1:7590\r\n\r\n", 0},
        {"another site", "GET /socket HTTP/1.1\r\n" + head + "Origin: http://evil.example\r\n\r\n",
         403},
        {"another port",
         "GET /socket HTTP/1.1\r\n" + head + "Origin: http://127.0.0.1:7580\r\n\r\n", 403},
        {"another path", "GET / HTTP/1.1\r\n" + head + "\r\n", 400},
        {"another method", "POST /socket HTTP/1.1\r\n" + head + "\r\n", 400},
        {"HTTP/1.0", "GET /socket HTTP/1.0\r\n" + head + "\r\n", 400},
        {"another protocol",
         "GET /socket HTTP/1.1\r\nHost: 127.0.0.1:7590\r\nConnection: Upgrade\r\nUpgrade: "
         "h2c\r\n\r\n",
         400},
        {"with a body", "GET /socket HTTP/1.1\r\n" + head + "Content-Length: 1\r\n\r\nx", 400},
    };
    for (const auto& c : cases) {
        // The third argument is the one path that may be upgraded. An upgrade needs GET, HTTP/1.1,
        // websocket, no body and exactly that path (a query is allowed), and any Origin must match
        // the Host.
        RequestGuard guard({}, HostRule(true, 7590), "/socket");
        const GuardVerdict verdict = guard.inspect(c.bytes);
        EXPECT_EQ(verdict.status, c.status) << c.name;
        EXPECT_EQ(verdict.upgraded, c.status == 0) << c.name;
    }
    // Without Upgrade fields, a GET of that path is an ordinary request.
    EXPECT_FALSE(RequestGuard({}, HostRule(true, 7590), "/socket")
                     .inspect("GET /socket HTTP/1.1\r\nHost: 127.0.0.1:7590\r\n\r\n")
                     .upgraded)
        << "a plain GET of the path";
    // An earlier kept-alive request on the connection does not stop a later upgrade.
    RequestGuard keptAlive({}, HostRule(true, 7590), "/socket");
    EXPECT_TRUE(
        keptAlive.inspect("GET / HTTP/1.1\r\nHost: 127.0.0.1:7590\r\n\r\n").requestCompleted);
    EXPECT_TRUE(keptAlive.inspect("GET /socket HTTP/1.1\r\n" + head + "\r\n").upgraded)
        << "after a request on the same connection";
}

TEST(RequestGuard, SaysWhenTheClientWaitsForContinueBeforeItsBody) {
    RequestGuard guard;
    // "100-Continue" is taken in any case; continueExpected is set only on the verdict for the
    // head.
    GuardVerdict head =
        guard.inspect("POST /x HTTP/1.1\r\nExpect: 100-Continue\r\nContent-Length: 2\r\n\r\n");
    EXPECT_TRUE(head.continueExpected);
    EXPECT_FALSE(head.requestCompleted);
    GuardVerdict body = guard.inspect("ab");
    EXPECT_FALSE(body.continueExpected);
    EXPECT_TRUE(body.requestCompleted);

    // Without Content-Length there is no body to wait for, so no continue is expected.
    EXPECT_FALSE(guard.inspect("POST /x HTTP/1.1\r\nExpect: 100-continue\r\n\r\n").continueExpected)
        << "no body to wait for";
}

} // namespace
} // namespace precivox
