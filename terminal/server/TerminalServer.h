#pragma once

#include "DroppedScans.h"
#include "ListenChoice.h"
#include "SessionCore.h"
#include "TerminalLibrary.h"
#include "TerminalServerStatus.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace precivox {

struct TerminalServerOptions {
    // An ADDRESS:PORT text as --listen takes it, resolved at tc_startserver; wins over the
    // environment variable. A refused text is logged and nothing listens.
    std::optional<std::string> listen;
    // Already resolved: the program resolves its --listen at start, so that a wrong value
    // stops it before anything runs; tests take 127.0.0.1 port 0. Wins over both texts.
    std::optional<ListenAddress> endpoint;
    // The rules about the terminals' sessions, the [Terminais] section among them.
    SessionOptions session;
};

// The terminal library: the eleven functions and their extras over the session core, with
// the terminals' TCP listener on an I/O thread of its own from tc_startserver until the
// object is destroyed. Every function may be called from another thread meanwhile.
class TerminalServer final : public TerminalLibrary, public TerminalServerStatus {
public:
    explicit TerminalServer(TerminalServerOptions options = {});
    ~TerminalServer() override;
    TerminalServer(const TerminalServer&) = delete;
    TerminalServer& operator=(const TerminalServer&) = delete;

    void vInitialize() override;
    void tc_startserver() override;
    bool bReceiveBarcode(int32_t& terminal, int32_t& unused, const uint8_t*& buffer,
                         int32_t& length) override;
    bool bSendProdPrice(int32_t terminal, const char* description, int32_t descriptionSize,
                        const char* price, int32_t priceSize) override;
    bool bSendProdNotFound(int32_t terminal) override;
    bool bEnviaVivo(int32_t terminal) override;
    bool bPedeConfig(int32_t terminal) override;
    bool bReceiveConfig(TConfigTerminal** config) override;
    bool bMandaConfig(const TConfigTerminal* config) override;
    void GetTabConectados(int32_t one, TTabConectados* table) override;
    void TCinet_ntoa(uint32_t address, char* buffer, int32_t size) override;
    std::chrono::steady_clock::time_point lastScanArrival() const override;

    TerminalServerFigures figures() const override;
    bool listening() const override { return listeningPort() != 0; }
    std::vector<ConnectedTerminal> connectedTerminals() const override;
    // The scans dropped since the last call (the most recent thousand), oldest first.
    std::vector<DroppedScan> takeDroppedScans();

    // The session core, for the program's other transports (the screens' WebSocket): one
    // table, one queue and one allow-list over them all.
    SessionCore& sessionCore();

    // The port listened on (useful after asking for port 0); 0 when not listening.
    uint16_t listeningPort() const;
    // Output queued for a registered terminal and not yet taken by its connection: the
    // bound of 64 KiB past which it is cut off; 0 when it is not connected.
    std::size_t unsentBytes(int32_t terminal) const;
    // The address a registered terminal is connected from (network byte order); nothing
    // when it is not connected.
    std::optional<uint32_t> addressOf(int32_t terminal) const;
    // Why tc_startserver could not listen (as logged), empty when it listens or has not
    // been started.
    std::string listenFailure() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace precivox
