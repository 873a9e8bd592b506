#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>

namespace precivox {

// A new connection to the TLS listener until its first byte, which says what it speaks: a
// TLS handshake record starts with 0x16, and anything else is taken for plain HTTP. The
// byte is peeked in the kernel's buffer, never read, so that the socket made for the
// connection reads every byte itself, the TLS handshake its first one too.
class FirstByteWait : public QObject {
public:
    enum class Speaks { tls, plain };
    // Called once: with what it speaks, the descriptor then the callee's; or with nothing
    // when the connection ended or sent nothing within `patience`, the descriptor closed.
    using Sorted = std::function<void(std::optional<Speaks>)>;

    FirstByteWait(qintptr descriptor, std::chrono::milliseconds patience, Sorted sorted,
                  QObject* parent);
    // Closes the descriptor while it waits.
    ~FirstByteWait() override;

private:
    void peek();
    void end(std::optional<Speaks> speaks);

    qintptr descriptor_;
    QSocketNotifier readable_;
    QTimer patience_;
    Sorted sorted_;
};

} // namespace precivox
