#pragma once

#include "SessionCore.h"

#include <QObject>
#include <QTimer>
#include <QWebSocket>
#include <map>
#include <memory>
#include <vector>

namespace precivox {

// The terminals' second transport: screens, whose WebSockets the screens listener hands
// over, each one message per line. It opens each in the session core, which judges
// everything that comes and goes on it as on the terminal port; this only converts the
// text (UTF-8 there, Latin-1 here), closes what no line can be (a message too long: 1009,
// a binary one: 1003), tells the core what is written and wakes it at its deadlines. Runs
// on the thread of the listener that hands the sockets over; the core reaches it from any
// thread through queued calls.
class WebSocketTerminals {
public:
    explicit WebSocketTerminals(SessionCore& core);
    // Ends every connection, the core told first.
    ~WebSocketTerminals();
    WebSocketTerminals(const WebSocketTerminals&) = delete;
    WebSocketTerminals& operator=(const WebSocketTerminals&) = delete;

    void adopt(std::unique_ptr<QWebSocket> socket);
    // Open now, from their upgrade until they are gone.
    std::size_t connections() const { return connections_.size(); }

private:
    class Connection;
    class Sink;

    void forget(Connection& connection);
    void scheduleExpiry(SessionClock::time_point at);

    SessionCore& core_;
    QTimer expiry_;
    SessionClock::time_point expiryAt_ = SessionClock::time_point::max();
    std::map<Connection*, std::unique_ptr<Connection>> connections_;
    // Gone inside their own signals, deleted once the event loop is back.
    std::vector<std::unique_ptr<Connection>> retired_;
};

} // namespace precivox
