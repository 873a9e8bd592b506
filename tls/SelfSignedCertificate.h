#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace precivox {

// Whom a certificate made for the box names: its host name, and the address it listens on
// when that is one address (not 0.0.0.0).
struct CertificateNames {
    std::string hostName;
    std::optional<std::array<uint8_t, 4>> address;
};

// 800 days: a certificate valid longer than 825 days is refused outright by Apple's systems
// (Safari on an iPhone, a Mac), whatever the operator accepts.
inline constexpr std::chrono::days kSelfSignedValidity{800};

struct PemPair {
    std::string certificate;
    std::string key; // unencrypted PKCS #8
};

// A new ECDSA P-256 key and a certificate for it, signed by itself with SHA-256: valid for
// kSelfSignedValidity from an hour before `now` (for clocks a little behind), for TLS servers
// only, naming `names` as its subject's common name and its alternative names (DNS, IP).
PemPair makeSelfSigned(const CertificateNames& names, std::chrono::system_clock::time_point now);

} // namespace precivox
