#pragma once

#include "ListenAddress.h"
#include "TlsCredentials.h"
#include "WebCertificateSettings.h"

#include <chrono>

namespace precivox {

class StateFolder;

// The certificate the console serves off loopback, chosen at start: the store's own, from
// the files [Web] names, or else one made for the box (its host name and `address` as its
// names) and kept in the state folder. Logs the certificate's file and its SHA-256
// fingerprint, and, when one is made, why and for whom. Raises TlsFileError naming the
// file that stands in the way (the message says why), also when one of the two files is
// named without the other or there is no state folder to keep a certificate in.
TlsCredentials
consoleCertificate(const WebCertificateFiles& files, StateFolder& stateFolder,
                   const ListenAddress& address,
                   std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

} // namespace precivox
