/*
 * Tests httpsRedirectAnswer, which reads a plain HTTP request's head and answers with a 301 to the
 * same target over https, or 400 or 431 for heads it cannot use, always with Connection: close. It
 * gives nothing until the head is whole. When the Host or target cannot go into a URL as it is,
 * the listener's own address or the root is used.
 */
#include "HttpsRedirect.h"

#include <gtest/gtest.h>

namespace precivox {
namespace {

constexpr std::size_t kHeadLimit = 8 * 1024;

// The status is at offsets 9 to 11 of "HTTP/1.1 301 …"; the Location value runs from after
// "Location: " (10 bytes) to its CRLF.
std::string statusAndLocation(const std::string& answer) {
    const auto status = answer.substr(9, 3);
    const auto at = answer.find("Location: ");
    if (at == std::string::npos)
        return status;
    return status + " " + answer.substr(at + 10, answer.find("\r\n", at) - at - 10);
}

TEST(HttpsRedirect, SendsAPlainRequestToTheSamePageOverHttps) {
    const struct {
        std::string request;
        std::string expected;
    } cases[] = {
        {"GET /api/status?x=1 HTTP/1.1\r\nHost: caixa-01:7580\r\n\r\n",
         "301 https://caixa-01:7580/api/status?x=1"},
        {"POST /login HTTP/1.1\r\nhost:  10.0.0.5:7580 \r\nContent-Length: 9\r\n\r\n",
         "301 https://10.0.0.5:7580/login"},
        {"GET / HTTP/1.0\r\n\r\n", "301 https://10.255.0.1:7580/"},
        // What cannot go into a URL as it is: the listener's own address, the root.
        {"GET / HTTP/1.1\r\nHost: evil.example/x@y\r\n\r\n", "301 https://10.255.0.1:7580/"},
        {"GET http://other/x HTTP/1.1\r\nHost: caixa-01\r\n\r\n", "301 https://caixa-01/"},
        {"GET //other/x HTTP/1.1\r\nHost: caixa-01\r\n\r\n", "301 https://caixa-01/"},
        {"GET / HTTP/1.1\r\nHost: [fe80::1]:7580\r\n\r\n", "301 https://[fe80::1]:7580/"},
        {"hello\r\n\r\n", "400"},
        {"GET / SPDY/3\r\n\r\n", "400"},
        {"GET / HTTP/1.1\r\nX: " + std::string(kHeadLimit, 'x') + "\r\n\r\n", "431"},
        {"GET / HTTP/1.1\r\nX: " + std::string(kHeadLimit, 'x'), "431"},
    };
    for (const auto& c : cases) {
        // kHeadLimit is 8 KiB; the last two cases show that a head over it gets 431 whether or not
        // its blank line has come.
        const auto answer = httpsRedirectAnswer(c.request, "10.255.0.1:7580", kHeadLimit);
        ASSERT_TRUE(answer) << c.request;
        EXPECT_EQ(statusAndLocation(*answer), c.expected) << c.request;
        EXPECT_NE(answer->find("\r\nConnection: close\r\n"), std::string::npos) << c.request;
    }
}

TEST(HttpsRedirect, WaitsForTheWholeHead) {
    // Empty input and heads still lacking their blank line yield nullopt, so the caller keeps
    // reading.
    for (const char* part : {"", "GET / HTTP/1.1\r\n", "GET / HTTP/1.1\r\nHost: caixa-01\r\n"})
        EXPECT_EQ(httpsRedirectAnswer(part, "10.255.0.1:7580", kHeadLimit), std::nullopt) << part;
}

} // namespace
} // namespace precivox
