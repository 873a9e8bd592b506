#include "AsioTerminalListener.h"

#include "Log.h"

#include <array>
#include <asio.hpp>
#include <cstring>
#include <mutex>
#include <netinet/tcp.h>
#include <string>
#include <thread>

namespace precivox {

namespace {

using asio::ip::tcp;
using UserTimeout = asio::detail::socket_option::integer<IPPROTO_TCP, TCP_USER_TIMEOUT>;

constexpr std::size_t kReadChunk = 4096;
// An accept that fails for want of descriptors would fail again at once.
constexpr auto kAcceptRetryDelay = std::chrono::milliseconds(100);

uint32_t networkOrder(const asio::ip::address& address) {
    uint32_t value = 0;
    if (address.is_v4()) {
        const auto bytes = address.to_v4().to_bytes();
        std::memcpy(&value, bytes.data(), sizeof value);
    }
    return value;
}

// One accepted connection. The socket, the read buffer and the write under way belong to
// the I/O thread; `mutex_` guards what waits to be written, which the core hands over from
// any thread.
class AsioConnection : public std::enable_shared_from_this<AsioConnection> {
public:
    AsioConnection(tcp::socket socket, SessionCore& core)
        : socket_(std::move(socket)), executor_(socket_.get_executor()), core_(core) {}

    // I/O thread, once the core has opened it.
    void start(ConnectionId id) {
        id_ = id;
        std::error_code ignored;
        socket_.set_option(tcp::no_delay(true), ignored);
        // Keep-alives unacknowledged this long: the terminal is gone without a word.
        // Keep-alive probes (SO_KEEPALIVE) would add nothing: a registered terminal is sent
        // one every second, so its connection is never idle, and one that never says HELLO
        // is closed sooner anyway.
        socket_.set_option(
            UserTimeout(static_cast<int>(
                std::chrono::milliseconds(SessionCore::kUnacknowledgedOutputLimit).count())),
            ignored);
        readNext();
    }

    // Any thread, with the core's lock held: only enqueues.
    void enqueue(std::string_view line) {
        std::lock_guard lock(mutex_);
        if (ending_)
            return;
        outgoing_.append(line);
        scheduleWriteLocked();
    }

    void end(Ending ending) {
        std::lock_guard lock(mutex_);
        ending_ = true;
        if (ending == Ending::Now) {
            outgoing_.clear();
            asio::post(executor_, [self = shared_from_this()] { self->finish(); });
            return;
        }
        closeWhenWritten_ = true;
        scheduleWriteLocked();
    }

private:
    void scheduleWriteLocked() {
        if (writing_)
            return;
        writing_ = true;
        asio::post(executor_, [self = shared_from_this()] { self->writeNext(); });
    }

    void readNext() {
        socket_.async_read_some(
            asio::buffer(readBuffer_),
            [self = shared_from_this()](std::error_code error, std::size_t size) {
                if (self->gone_)
                    return;
                if (error) {
                    self->finish();
                    return;
                }
                if (self->core_.received(self->id_, {self->readBuffer_.data(), size}))
                    self->readNext();
            });
    }

    void writeNext() {
        if (gone_)
            return;
        {
            std::unique_lock lock(mutex_);
            if (outgoing_.empty()) {
                writing_ = false;
                if (!closeWhenWritten_)
                    return;
                lock.unlock();
                std::error_code ignored;
                socket_.shutdown(tcp::socket::shutdown_both, ignored);
                finish();
                return;
            }
            inFlight_.swap(outgoing_);
            outgoing_.clear();
        }
        asio::async_write(socket_, asio::buffer(inFlight_),
                          [self = shared_from_this()](std::error_code error, std::size_t size) {
                              self->inFlight_.clear();
                              if (self->gone_)
                                  return;
                              self->core_.written(self->id_, size);
                              if (error)
                                  self->finish();
                              else
                                  self->writeNext();
                          });
    }

    void finish() {
        if (gone_)
            return;
        gone_ = true;
        std::error_code ignored;
        socket_.close(ignored);
        core_.closed(id_);
    }

    tcp::socket socket_;
    const asio::any_io_executor executor_;
    SessionCore& core_;
    ConnectionId id_ = 0;
    std::array<char, kReadChunk> readBuffer_{};
    std::string inFlight_;
    bool gone_ = false; // closed, and the core told

    std::mutex mutex_;
    std::string outgoing_;
    bool writing_ = false; // a write posted or under way
    bool ending_ = false;  // nothing more is taken
    bool closeWhenWritten_ = false;
};

// What the core holds of a connection: no ownership, so that no socket outlives the I/O
// thread's context through the core.
class AsioSink final : public ConnectionSink {
public:
    explicit AsioSink(std::weak_ptr<AsioConnection> connection)
        : connection_(std::move(connection)) {}

    void send(std::string_view line) override {
        if (const auto connection = connection_.lock())
            connection->enqueue(line);
    }
    void close(Ending ending) override {
        if (const auto connection = connection_.lock())
            connection->end(ending);
    }

private:
    std::weak_ptr<AsioConnection> connection_;
};

} // namespace

struct AsioTerminalListener::Impl {
    explicit Impl(SessionCore& sessionCore) : core(sessionCore) {}

    ~Impl() {
        io.stop();
        if (thread.joinable())
            thread.join();
    }

    void run();
    void acceptNext();
    void acceptFailed(const std::error_code& error);
    void admit(tcp::socket socket);
    void scheduleExpiry(SessionClock::time_point at);

    SessionCore& core;
    asio::io_context io;
    tcp::acceptor acceptor{io};
    asio::steady_timer acceptRetry{io};
    asio::steady_timer expiry{io};
    // I/O thread only, once started.
    SessionClock::time_point expiryAt = SessionClock::time_point::max();
    std::size_t acceptFailures = 0; // in a row
    std::thread thread;
};

void AsioTerminalListener::Impl::run() {
    // Nothing may leave the thread: a handler that throws is logged and the loop goes on.
    for (;;) {
        try {
            io.run();
            return;
        } catch (const std::exception& exception) {
            logError(lcTerminalServer, std::string("I/O thread error: ") + exception.what());
        } catch (...) {
            logError(lcTerminalServer, "I/O thread error");
        }
    }
}

void AsioTerminalListener::Impl::acceptNext() {
    acceptor.async_accept([this](std::error_code error, tcp::socket socket) {
        if (error == asio::error::operation_aborted)
            return;
        if (error) {
            acceptFailed(error);
            return;
        }
        acceptFailures = 0;
        admit(std::move(socket));
        acceptNext();
    });
}

void AsioTerminalListener::Impl::acceptFailed(const std::error_code& error) {
    if (acceptFailures++ == 0)
        logWarning(lcTerminalServer, "cannot accept a connection: " + error.message() +
                                         "; trying again every " +
                                         std::to_string(kAcceptRetryDelay.count()) + " ms");
    acceptRetry.expires_after(kAcceptRetryDelay);
    acceptRetry.async_wait([this](std::error_code waitError) {
        if (!waitError)
            acceptNext();
    });
}

// A refused connection is closed, before it is read from, as the socket goes.
void AsioTerminalListener::Impl::admit(tcp::socket socket) {
    std::error_code error;
    const auto remote = socket.remote_endpoint(error);
    if (error)
        return; // gone before it was looked at
    auto connection = std::make_shared<AsioConnection>(std::move(socket), core);
    const auto id = core.open(networkOrder(remote.address()),
                              std::make_shared<AsioSink>(connection), Framing::Lines);
    if (!id)
        return;
    connection->start(*id);
    scheduleExpiry(core.nextDeadline());
}

// The core keeps the deadlines; the timer only wakes it at the earliest.
void AsioTerminalListener::Impl::scheduleExpiry(SessionClock::time_point at) {
    if (at >= expiryAt)
        return;
    expiryAt = at;
    expiry.expires_at(at);
    expiry.async_wait([this](std::error_code error) {
        if (error)
            return;
        expiryAt = SessionClock::time_point::max();
        scheduleExpiry(core.expire());
    });
}

AsioTerminalListener::AsioTerminalListener(SessionCore& core)
    : impl_(std::make_unique<Impl>(core)) {}

AsioTerminalListener::~AsioTerminalListener() = default;

uint16_t AsioTerminalListener::listen(const ListenAddress& address) {
    auto& acceptor = impl_->acceptor;
    const tcp::endpoint endpoint(asio::ip::address_v4(address.address), address.port);
    try {
        acceptor.open(endpoint.protocol());
        acceptor.set_option(tcp::acceptor::reuse_address(true));
        acceptor.bind(endpoint);
        acceptor.listen(asio::socket_base::max_listen_connections);
    } catch (const std::system_error&) {
        std::error_code ignored;
        acceptor.close(ignored);
        throw;
    }
    const uint16_t port = acceptor.local_endpoint().port();
    impl_->acceptNext();
    impl_->scheduleExpiry(impl_->core.nextDeadline());
    impl_->thread = std::thread([this] { impl_->run(); });
    return port;
}

} // namespace precivox
