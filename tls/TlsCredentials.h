#pragma once

#include "Errors.h"

#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <chrono>
#include <string>

namespace precivox {

// What a TLS listener serves: its certificate, first, with the chain that follows it, and
// the certificate's private key.
struct TlsCredentials {
    QList<QSslCertificate> chain;
    QSslKey key;
    // The certificate's SHA-256 over its DER as browsers show it: "3A:4F:…", 32 pairs.
    std::string fingerprint;
    std::chrono::system_clock::time_point notAfter;
};

// A certificate or key file that cannot be used, or written; the message names the file.
class TlsFileError : public Error {
public:
    using Error::Error;
};

} // namespace precivox
