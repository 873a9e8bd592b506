#pragma once

#include "TlsCredentials.h"

#include <chrono>
#include <filesystem>

namespace precivox {

// A certificate in PEM, the chain that vouches for it after it, and its private key in PEM
// without a passphrase, from their two files, as valid at `now`. Raises TlsFileError naming
// the file that cannot be read, holds no PEM certificate or key, whose key does not match
// the certificate, or whose certificate has expired or is not valid yet.
TlsCredentials loadCertificateFiles(const std::filesystem::path& certificate,
                                    const std::filesystem::path& key,
                                    std::chrono::system_clock::time_point now);

} // namespace precivox
