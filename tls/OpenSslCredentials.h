#pragma once

// For this folder's .cpp files: between libcrypto's objects and what Qt's TLS takes.
#include "OpenSslOwners.h"
#include "TlsCredentials.h"

#include <string>
#include <vector>

namespace precivox::openssl {

// The chain and key as Qt's TLS takes them. Raises std::runtime_error for a key of a kind
// Qt cannot use.
TlsCredentials credentialsOf(const std::vector<Certificate>& chain, EVP_PKEY* key);

std::string pemOf(X509* certificate);
// Unencrypted PKCS #8.
std::string pemOf(EVP_PKEY* key);

// The reason libcrypto gives for its last failure, its queue emptied.
std::string lastError();

} // namespace precivox::openssl
