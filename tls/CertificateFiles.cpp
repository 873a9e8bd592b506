/*
 * Loads a PEM certificate chain and a PEM private key from files and turns them into
 * TlsCredentials. Every refusal is a TlsFileError that names the offending file.
 * loadCertificateFiles reads the chain, then the key, each through a size-capped read and a memory
 * BIO. It then checks that the key matches the first certificate and that now falls within that
 * certificate's validity. Only then does it hand both to credentialsOf. The OpenSSL error queue is
 * cleared where a failure is expected, so stale entries are not left behind.
 */
#include "CertificateFiles.h"

#include "OpenSslCredentials.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <stdexcept>

namespace precivox {

namespace {

using namespace openssl;

// Far more than a certificate chain or a key takes; a file beyond it is no such file.
constexpr std::streamoff kMostBytes = 1 << 20;

TlsFileError fileError(const std::filesystem::path& file, const std::string& reason) {
    return TlsFileError(file.string() + ": " + reason);
}

// Reads one byte past the cap. A file of exactly 1 MiB is accepted, while one of 1048577 bytes or
// more gives a gcount above kMostBytes and is refused.
std::string contentOf(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    if (!stream)
        throw fileError(file, std::string("cannot be read (") + std::strerror(errno) + ")");
    std::string content;
    content.resize(static_cast<std::size_t>(kMostBytes) + 1);
    stream.read(content.data(), static_cast<std::streamsize>(content.size()));
    // A file shorter than the buffer sets eof and fail, which is normal here; only bad() is an
    // error.
    if (stream.bad())
        throw fileError(file, std::string("cannot be read (") + std::strerror(errno) + ")");
    if (stream.gcount() > kMostBytes)
        throw fileError(file, "is over 1 MiB, too large for a certificate or a key");
    content.resize(static_cast<std::size_t>(stream.gcount()));
    return content;
}

Bio bioOf(const std::string& content) {
    // The memory BIO reads straight from content, so content must outlive it. The callers declare
    // content before the BIO, so it is destroyed after it.
    Bio bio(BIO_new_mem_buf(content.data(), static_cast<int>(content.size())));
    if (!bio)
        throw std::bad_alloc();
    return bio;
}

std::vector<Certificate> chainIn(const std::filesystem::path& file) {
    const std::string content = contentOf(file);
    const Bio bio = bioOf(content);
    std::vector<Certificate> chain;
    // Reads certificates in file order. The first one is the certificate checked against the key
    // and for validity.
    while (X509* certificate = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr))
        chain.emplace_back(certificate);
    // The end of the file is a failure to read one more.
    ERR_clear_error();
    if (chain.empty())
        throw fileError(file, "holds no certificate in PEM (-----BEGIN CERTIFICATE-----)");
    return chain;
}

// Never asks for a passphrase: libcrypto's default would prompt on the terminal.
int noPassphrase(char*, int, int, void*) {
    return -1;
}

Key keyIn(const std::filesystem::path& file) {
    const std::string content = contentOf(file);
    const Bio bio = bioOf(content);
    // With noPassphrase as the callback, a passphrase-protected key fails here instead of
    // prompting.
    Key key(PEM_read_bio_PrivateKey(bio.get(), nullptr, noPassphrase, nullptr));
    if (!key)
        throw fileError(file, "holds no private key in PEM, or one protected by a passphrase (" +
                                  lastError() + ")");
    return key;
}

std::string dayOf(const ASN1_TIME* time) {
    std::tm parts{};
    ASN1_TIME_to_tm(time, &parts);
    char text[16];
    // The ten-character date plus its terminator fits in 16 bytes.
    std::strftime(text, sizeof text, "%Y-%m-%d", &parts);
    return text;
}

void checkValidity(const std::filesystem::path& file, X509* certificate,
                   std::chrono::system_clock::time_point now) {
    // X509_cmp_time is negative when the certificate time is before at and positive when after. So
    // a past notAfter means expired, and a future notBefore means not yet valid; expiry is checked
    // first.
    std::time_t at = std::chrono::system_clock::to_time_t(now);
    if (X509_cmp_time(X509_get0_notAfter(certificate), &at) < 0)
        throw fileError(file,
                        "the certificate expired on " + dayOf(X509_get0_notAfter(certificate)));
    if (X509_cmp_time(X509_get0_notBefore(certificate), &at) > 0)
        throw fileError(file, "the certificate is not valid before " +
                                  dayOf(X509_get0_notBefore(certificate)));
}

} // namespace

TlsCredentials loadCertificateFiles(const std::filesystem::path& certificate,
                                    const std::filesystem::path& key,
                                    std::chrono::system_clock::time_point now) {
    const std::vector<Certificate> chain = chainIn(certificate);
    const Key privateKey = keyIn(key);
    // X509_check_private_key returns 1 only on a match. The queue is cleared so its entries do not
    // outlive this refusal.
    if (X509_check_private_key(chain.front().get(), privateKey.get()) != 1) {
        ERR_clear_error();
        throw fileError(key, "the key does not match the certificate " + certificate.string());
    }
    checkValidity(certificate, chain.front().get(), now);
    // A runtime_error from credentialsOf is rethrown as a TlsFileError naming the key file.
    try {
        return credentialsOf(chain, privateKey.get());
    } catch (const std::runtime_error& unusable) {
        throw fileError(key, unusable.what());
    }
}

} // namespace precivox
