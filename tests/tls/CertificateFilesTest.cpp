/*
 * Checks loadCertificateFiles, which reads a PEM certificate file, possibly holding a chain, and a
 * PEM key file, and judges them at a given time. It returns the credentials, or throws
 * TlsFileError whose message starts with the path of the file at fault and the reason.
 */
#include "CertificateFiles.h"

#include "SelfSignedCertificate.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

namespace precivox {
namespace {

using std::chrono::days;
using std::chrono::system_clock;

// Certificates of the store's own kind, written as an operator would give them.
class CertificateFiles : public ::testing::Test {
protected:
    // A self-signed pair for "loja" whose validity starts at `from`.
    PemPair made(system_clock::time_point from) { return makeSelfSigned({"loja", {}}, from); }

    const system_clock::time_point now = system_clock::now();
    TempFolder folder;
    const PemPair valid = made(now);
    // Made apart from `valid`, so its key does not match `valid`'s certificate.
    const PemPair other = made(now);
};

TEST_F(CertificateFiles, GiveTheCertificateWithItsChainAndKey) {
    // Two certificates in one file: the chain keeps both, with the first one read in front.
    const auto certificate = folder.write("loja.crt", valid.certificate + other.certificate);
    const auto key = folder.write("loja.key", valid.key);
    const TlsCredentials credentials = loadCertificateFiles(certificate, key, now);
    ASSERT_EQ(credentials.chain.size(), 2);
    EXPECT_EQ(credentials.chain.front().toPem().toStdString(), valid.certificate);
    EXPECT_FALSE(credentials.key.isNull());
}

TEST_F(CertificateFiles, ThatCannotBeUsedAreReportedNamingTheFile) {
    const auto certificate = folder.write("loja.crt", valid.certificate);
    const auto key = folder.write("loja.key", valid.key);
    const auto missing = folder.path() / "ausente.crt";
    const auto notPem = folder.write("texto.crt", "not a certificate\n");
    const auto keyAsCertificate = folder.write("chave.crt", valid.key);
    const auto otherKey = folder.write("outra.key", other.key);
    // Made 900 days back and expired by `now`; the pair made 10 days ahead is not yet valid.
    const PemPair old = made(now - days(900));
    const auto expired = folder.write("vencido.crt", old.certificate);
    const auto expiredKey = folder.write("vencido.key", old.key);
    const PemPair early = made(now + days(10));
    const auto notYet = folder.write("futuro.crt", early.certificate);
    const auto notYetKey = folder.write("futuro.key", early.key);
    const struct {
        // `named` is the file the message must name: the key file for a mismatch, and the
        // certificate file when its dates are wrong.
        std::filesystem::path certificate, key, named;
        const char* reason;
    } cases[] = {
        {missing, key, missing, "cannot be read (No such file or directory)"},
        {certificate, folder.path() / "ausente.key", folder.path() / "ausente.key",
         "cannot be read (No such file or directory)"},
        {notPem, key, notPem, "holds no certificate in PEM"},
        {keyAsCertificate, key, keyAsCertificate, "holds no certificate in PEM"},
        {certificate, certificate, certificate, "holds no private key in PEM"},
        {certificate, otherKey, otherKey, "the key does not match the certificate"},
        {expired, expiredKey, expired, "the certificate expired on "},
        {notYet, notYetKey, notYet, "the certificate is not valid before "},
    };
    for (const auto& c : cases) {
        try {
            loadCertificateFiles(c.certificate, c.key, now);
            ADD_FAILURE() << c.reason << ": loaded";
        } catch (const TlsFileError& error) {
            const std::string message = error.what();
            // starts_with, because each date reason is followed by the date itself.
            EXPECT_TRUE(message.starts_with(c.named.string() + ": " + c.reason)) << message;
        }
    }
}

} // namespace
} // namespace precivox
