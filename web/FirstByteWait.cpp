/*
 * Holds a freshly accepted descriptor until it turns readable or the single-shot timer fires, and
 * peeks at one byte to sort the connection. Both paths meet in end, which stops the notifier and
 * the timer, closes the descriptor only when there is no verdict, and schedules deletion before it
 * calls the callback.
 */
#include "FirstByteWait.h"

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace precivox {

namespace {

// A TLS record of type handshake: every ClientHello starts with it.
constexpr unsigned char kTlsHandshake = 0x16;

} // namespace

FirstByteWait::FirstByteWait(qintptr descriptor, std::chrono::milliseconds patience, Sorted sorted,
                             QObject* parent)
    : QObject(parent), descriptor_(descriptor), readable_(descriptor, QSocketNotifier::Read),
      sorted_(std::move(sorted)) {
    connect(&readable_, &QSocketNotifier::activated, this, [this] { peek(); });
    patience_.setSingleShot(true);
    connect(&patience_, &QTimer::timeout, this, [this] { end(std::nullopt); });
    patience_.start(patience);
}

FirstByteWait::~FirstByteWait() {
    if (descriptor_ >= 0)
        ::close(static_cast<int>(descriptor_));
}

void FirstByteWait::peek() {
    unsigned char first = 0;
    const ssize_t peeked =
        ::recv(static_cast<int>(descriptor_), &first, 1, MSG_PEEK | MSG_DONTWAIT);
    // Nothing to read yet: the notifier stays on and the timer keeps running.
    if (peeked < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return;
    // recv gives 0 once the peer has closed and a negative count on a real error; both end with
    // nothing.
    if (peeked == 1)
        end(first == kTlsHandshake ? Speaks::tls : Speaks::plain);
    else
        end(std::nullopt);
}

void FirstByteWait::end(std::optional<Speaks> speaks) {
    readable_.setEnabled(false);
    patience_.stop();
    if (!speaks)
        ::close(static_cast<int>(descriptor_));
    descriptor_ = -1;
    // Once only, and this goes after the call: the callee may do anything meanwhile.
    deleteLater();
    std::exchange(sorted_, nullptr)(speaks);
}

} // namespace precivox
