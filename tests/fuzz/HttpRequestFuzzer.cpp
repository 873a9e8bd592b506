// Bytes from a web client, shown to the request guard of a listener on loopback port 7580
// in one piece and cut into reads at arbitrary points: the first request must meet the same
// verdict either way, and a request let through whole must be one request within the limits.
#include "FuzzCheck.h"
#include "RequestGuard.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace precivox;

namespace {

const HostRule kOnLoopback(true, 7580);

GuardVerdict inReads(std::string_view bytes, std::size_t seed) {
    RequestGuard guard({}, kOnLoopback);
    GuardVerdict verdict;
    std::size_t cut = seed;
    while (!bytes.empty() && verdict.action == GuardVerdict::Action::pass) {
        cut = cut * 1103515245 + 12345;
        const auto size = std::min(bytes.size(), 1 + (cut >> 8) % 300);
        verdict = guard.inspect(bytes.substr(0, size));
        bytes.remove_prefix(size);
    }
    return verdict;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const RequestLimits limits;
    RequestGuard guard(limits, kOnLoopback);
    const GuardVerdict whole = guard.inspect(bytes);

    if (whole.action == GuardVerdict::Action::pass && whole.requestCompleted) {
        const auto headEnd = bytes.find("\r\n\r\n");
        FUZZ_CHECK(headEnd != std::string_view::npos);
        FUZZ_CHECK(headEnd + 4 <= limits.head);
        FUZZ_CHECK(size - headEnd - 4 <= limits.body);
        FUZZ_CHECK(bytes[0] >= 'A' && bytes[0] <= 'Z');
    }
    if (whole.action == GuardVerdict::Action::refuse)
        FUZZ_CHECK(whole.status >= 400 && whole.status < 500 && !whole.reason.empty());

    // Bytes after a whole first request close the connection in one piece but start the
    // next request when they come in a read of their own: nothing to compare then.
    if (whole.action != GuardVerdict::Action::close) {
        const GuardVerdict cut = inReads(bytes, size);
        FUZZ_CHECK(cut.action == whole.action);
        FUZZ_CHECK(cut.status == whole.status);
        FUZZ_CHECK(cut.requestCompleted == whole.requestCompleted);
        FUZZ_CHECK(cut.closeAfterResponse == whole.closeAfterResponse);
    }
    return 0;
}
