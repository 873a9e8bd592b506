/*
 * Converts libcrypto certificates and keys into the Qt types a TLS listener takes, through PEM
 * text. pemOf writes an object into a memory BIO and textOf copies its bytes out. credentialsOf
 * turns each chain certificate and the key into Qt objects, and takes the fingerprint and expiry
 * from the first certificate. Failures raise std::runtime_error carrying lastError's text, which
 * also empties libcrypto's error queue so a later failure does not report an old reason.
 */
#include "OpenSslCredentials.h"

#include <cstdio>
#include <ctime>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <stdexcept>

namespace precivox::openssl {

namespace {

std::string textOf(BIO* bio) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    // The length is passed explicitly because the BIO's bytes need not end in a NUL.
    return std::string(data, static_cast<std::size_t>(size));
}

std::string fingerprintOf(X509* certificate) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (X509_digest(certificate, EVP_sha256(), digest, &size) != 1)
        throw std::runtime_error("cannot hash the certificate: " + lastError());
    std::string text;
    for (unsigned int i = 0; i < size; ++i) {
        char pair[4];
        // The first byte has no colon; four chars hold ":XX" and the NUL. SHA-256 gives 32 bytes,
        // so 32 pairs and 95 characters.
        std::snprintf(pair, sizeof pair, i == 0 ? "%02X" : ":%02X", digest[i]);
        text += pair;
    }
    return text;
}

std::chrono::system_clock::time_point timeOf(const ASN1_TIME* time) {
    std::tm parts{};
    if (ASN1_TIME_to_tm(time, &parts) != 1)
        throw std::runtime_error("the certificate's validity cannot be read");
    // timegm reads the fields as UTC, which is how ASN1_TIME_to_tm fills them; mktime would apply
    // the local zone.
    return std::chrono::system_clock::from_time_t(timegm(&parts));
}

QSsl::KeyAlgorithm algorithmOf(EVP_PKEY* key) {
    // QSslKey must be told the algorithm, so only the two kinds Qt names here are accepted.
    switch (EVP_PKEY_get_base_id(key)) {
    case EVP_PKEY_RSA:
        return QSsl::Rsa;
    case EVP_PKEY_EC:
        return QSsl::Ec;
    default:
        throw std::runtime_error("the key is neither RSA nor EC (ECDSA)");
    }
}

} // namespace

TlsCredentials credentialsOf(const std::vector<Certificate>& chain, EVP_PKEY* key) {
    TlsCredentials credentials;
    for (const Certificate& certificate : chain)
        credentials.chain.append(
            QSslCertificate(QByteArray::fromStdString(pemOf(certificate.get())), QSsl::Pem));
    credentials.key = QSslKey(QByteArray::fromStdString(pemOf(key)), algorithmOf(key), QSsl::Pem);
    // Qt does not throw on a key it cannot parse; it returns a null key.
    if (credentials.key.isNull())
        throw std::runtime_error("Qt's TLS cannot take the key");
    // Requires a non-empty chain: the first certificate is the one served, and its fingerprint and
    // expiry are reported.
    credentials.fingerprint = fingerprintOf(chain.front().get());
    credentials.notAfter = timeOf(X509_get0_notAfter(chain.front().get()));
    return credentials;
}

std::string pemOf(X509* certificate) {
    Bio bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_X509(bio.get(), certificate) != 1)
        throw std::runtime_error("cannot write the certificate as PEM: " + lastError());
    return textOf(bio.get());
}

std::string pemOf(EVP_PKEY* key) {
    Bio bio(BIO_new(BIO_s_mem()));
    if (!bio ||
        PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1)
        throw std::runtime_error("cannot write the key as PEM: " + lastError());
    return textOf(bio.get());
}

std::string lastError() {
    // Code 0 means the queue was empty; clearing it keeps later calls from seeing this failure.
    const unsigned long code = ERR_peek_last_error();
    ERR_clear_error();
    const char* reason = code == 0 ? nullptr : ERR_reason_error_string(code);
    return reason ? reason : "no reason given";
}

} // namespace precivox::openssl
