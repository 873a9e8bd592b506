/*
 * Implements the terminal library over a SessionCore: the eleven functions become sends, takes and
 * snapshots on the core, while an AsioTerminalListener built on the same core accepts connections
 * once tc_startserver has chosen an address. The start-up state is touched only by the caller's
 * thread, the port is atomic for readers on other threads, and the barcode buffer and last arrival
 * time share one mutex so the time reported matches the scan last handed out.
 */
#include "TerminalServer.h"

#include "AsioTerminalListener.h"
#include "Log.h"
#include "Protocol.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <system_error>

namespace precivox {

namespace {

constexpr const char* kLogPrefix = "precivox terminal server: ";

} // namespace

struct TerminalServer::Impl {
    explicit Impl(TerminalServerOptions serverOptions)
        : listen(std::move(serverOptions.listen)), endpoint(serverOptions.endpoint),
          core(std::move(serverOptions.session)), listener(core) {}

    void start();

    const std::optional<std::string> listen;
    const std::optional<ListenAddress> endpoint;
    // The listener is destroyed first: its thread calls the core until it ends.
    SessionCore core;
    AsioTerminalListener listener;
    std::atomic<uint16_t> port{0};
    bool started = false;      // caller's thread only
    std::string listenFailure; // caller's thread only

    // What bReceiveBarcode hands out, valid until its next call.
    mutable std::mutex taken;
    std::array<uint8_t, kBarcodeBufferSize> barcodeBuffer{};
    ScanClock::time_point lastScanArrival;
};

void TerminalServer::Impl::start() {
    // A second call does nothing, even after a failed first one, so the failure stays as
    // listenFailure reports it.
    if (started)
        return;
    started = true;
    ListenAddress address;
    try {
        // An endpoint in the options skips resolving the text; a refused text is kept and logged
        // instead of thrown to the caller.
        address = endpoint ? *endpoint : chooseListenAddress(listen);
    } catch (const std::invalid_argument& refused) {
        listenFailure = refused.what();
        logError(lcTerminalServer, listenFailure);
        return;
    }
    try {
        // With port 0 this is the port the listener reports, which listening() and the log line
        // then use.
        port = listener.listen(address);
    } catch (const std::system_error& error) {
        listenFailure =
            "cannot listen on " + formatListenAddress(address) + ": " + error.code().message();
        logError(lcTerminalServer, listenFailure);
        return;
    }
    logInfo(lcTerminalServer, "listening on " + formatListenAddress({address.address, port}));
}

TerminalServer::TerminalServer(TerminalServerOptions options)
    : impl_(std::make_unique<Impl>(std::move(options))) {}

TerminalServer::~TerminalServer() = default;

void TerminalServer::vInitialize() {
    // Everything is ready once constructed; kept for the callers' start-up order.
}

void TerminalServer::tc_startserver() {
    impl_->start();
}

bool TerminalServer::bReceiveBarcode(int32_t& terminal, int32_t& unused, const uint8_t*& buffer,
                                     int32_t& length) {
    auto scan = impl_->core.takeScan();
    if (!scan)
        return false;
    std::lock_guard lock(impl_->taken);
    auto& bytes = impl_->barcodeBuffer;
    // Lines are shorter than the buffer, but the zero byte must fit whatever comes.
    const auto size = std::min(scan->barcode.size(), bytes.size() - 2);
    // Byte 0 stays zero and the text starts at byte 1, the layout TerminalLibrary declares for
    // this buffer.
    bytes[0] = 0;
    std::memcpy(bytes.data() + 1, scan->barcode.data(), size);
    bytes[1 + size] = 0;
    terminal = scan->terminal;
    unused = 0;
    buffer = bytes.data();
    length = static_cast<int32_t>(size);
    impl_->lastScanArrival = scan->arrived;
    return true;
}

std::chrono::steady_clock::time_point TerminalServer::lastScanArrival() const {
    std::lock_guard lock(impl_->taken);
    return impl_->lastScanArrival;
}

TerminalServerFigures TerminalServer::figures() const {
    return impl_->core.figures();
}

std::vector<DroppedScan> TerminalServer::takeDroppedScans() {
    return impl_->core.takeDroppedScans();
}

std::vector<ConnectedTerminal> TerminalServer::connectedTerminals() const {
    return impl_->core.connectedTerminals();
}

bool TerminalServer::bSendProdPrice(int32_t terminal, const char* description,
                                    int32_t descriptionSize, const char* price, int32_t priceSize) {
    return impl_->core.send(terminal, priceLine(boundedText(description, descriptionSize),
                                                boundedText(price, priceSize)));
}

bool TerminalServer::bSendProdNotFound(int32_t terminal) {
    return impl_->core.send(terminal, notFoundLine());
}

bool TerminalServer::bEnviaVivo(int32_t terminal) {
    return impl_->core.send(terminal, aliveLine());
}

bool TerminalServer::bPedeConfig(int32_t terminal) {
    return impl_->core.send(terminal, getConfigLine());
}

bool TerminalServer::bReceiveConfig(TConfigTerminal** config) {
    // The reply is copied into the caller's block, never into a new one, so a missing block
    // returns false before anything is taken and the reply stays queued.
    if (config == nullptr || *config == nullptr)
        return false;
    const auto reply = impl_->core.takeConfig();
    if (!reply)
        return false;
    **config = *reply;
    return true;
}

bool TerminalServer::bMandaConfig(const TConfigTerminal* config) {
    if (config == nullptr)
        return false;
    // The terminal it goes to is the config's own terminal field.
    return impl_->core.send(config->terminal, setConfigLine(*config));
}

void TerminalServer::GetTabConectados(int32_t /*one*/, TTabConectados* table) {
    if (table != nullptr)
        impl_->core.snapshot(*table);
}

void TerminalServer::TCinet_ntoa(uint32_t address, char* buffer, int32_t size) {
    if (buffer == nullptr || size <= 0)
        return;
    const auto text = formatIpv4(address);
    const auto length = std::min(text.size(), static_cast<std::size_t>(size) - 1);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

SessionCore& TerminalServer::sessionCore() {
    return impl_->core;
}

uint16_t TerminalServer::listeningPort() const {
    return impl_->port;
}

std::size_t TerminalServer::unsentBytes(int32_t terminal) const {
    return impl_->core.unsentBytes(terminal);
}

std::optional<uint32_t> TerminalServer::addressOf(int32_t terminal) const {
    return impl_->core.addressOf(terminal);
}

std::string TerminalServer::listenFailure() const {
    // The prefix is added only here, so the logged line keeps the bare reason.
    return impl_->listenFailure.empty() ? std::string() : kLogPrefix + impl_->listenFailure;
}

} // namespace precivox
