#pragma once

#include "SelfSignedCertificate.h"
#include "TlsCredentials.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace precivox {

inline constexpr const char* kKeptCertificateFile = "console-tls.crt";
inline constexpr const char* kKeptKeyFile = "console-tls.key";
// A kept certificate this close to its end is made anew at start, so that a box restarted
// now and then never serves an expired one.
inline constexpr std::chrono::days kRenewedBefore{30};

struct KeptCertificate {
    TlsCredentials credentials;
    std::filesystem::path certificateFile;
    // Why a new one was made; nothing when the one kept serves on.
    std::optional<std::string> madeBecause;
};

// The UTC day of `time`, YYYY-MM-DD: how a certificate's validity is told.
std::string utcDay(std::chrono::system_clock::time_point time);

// The certificate the box keeps for itself in `folder`, with its key (mode 600): the one
// there while it is good for kRenewedBefore more, otherwise a new one for `names` (also in
// place of files that cannot be used). Each file is written whole under another name, then
// renamed over the old. Raises TlsFileError naming a file that cannot be written.
KeptCertificate keepSelfSigned(const std::filesystem::path& folder, const CertificateNames& names,
                               std::chrono::system_clock::time_point now);

} // namespace precivox
