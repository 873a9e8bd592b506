#pragma once

#include <string_view>

namespace precivox {

// How a transport cuts what it receives into protocol lines.
enum class Framing {
    Lines,    // a byte stream: a line ends with LF (TCP)
    Messages, // each message is one line without its LF (WebSocket)
};

enum class Ending {
    Now,         // what is not written yet is dropped
    AfterOutput, // once what was sent is written (an ERROR before the close)
};

// What a transport hands the session core for one of its connections: the core's way to
// write to it and to end it. The core calls it with its own lock held, from whichever
// thread called the core, so it only enqueues the work on the transport's own thread and
// never calls back into the core. The core may drop it on any thread.
class ConnectionSink {
public:
    virtual ~ConnectionSink() = default;

    // One whole line with its LF; a message transport sends it as one message without it.
    virtual void send(std::string_view line) = 0;
    // Nothing is sent after it. Once the connection is gone the transport tells the core
    // (SessionCore::closed), as for a connection its peer ended.
    virtual void close(Ending ending) = 0;
};

} // namespace precivox
