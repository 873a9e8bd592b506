/*
 * Checks keepSelfSigned, which keeps a self-signed certificate and its key as console-tls.crt and
 * console-tls.key in a folder. It serves them again while they are usable. It makes new ones when
 * none are kept, when the one kept is near its end, or when either file cannot be used.
 * madeBecause holds the reason a new pair was made and is empty when the kept pair was served.
 */
#include "KeptCertificate.h"

#include "TempFolder.h"

#include <QCryptographicHash>
#include <QSslCertificateExtension>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace precivox {
namespace {

namespace fs = std::filesystem;
using std::chrono::days;
using std::chrono::system_clock;

// A host name and an IPv4 address given as four bytes.
const CertificateNames kNames{"caixa-01", std::array<uint8_t, 4>{10, 255, 0, 1}};

// The fingerprint as browsers show it: SHA-256 of the DER form in uppercase hex, with bytes joined
// by colons.
std::string browsersFingerprint(const QSslCertificate& certificate) {
    return QCryptographicHash::hash(certificate.toDer(), QCryptographicHash::Sha256)
        .toHex(':')
        .toUpper()
        .toStdString();
}

// Permission bits only; a failing stat fails the test.
unsigned modeOf(const fs::path& file) {
    struct stat status {};
    EXPECT_EQ(stat(file.c_str(), &status), 0) << file;
    return status.st_mode & 0777;
}

TEST(KeptCertificate, IsMadeOnceAndServedAgainAtEveryStart) {
    TempFolder folder;
    const auto now = system_clock::now();
    const KeptCertificate made = keepSelfSigned(folder.path(), kNames, now);
    EXPECT_EQ(made.madeBecause, "none was kept");
    EXPECT_EQ(made.certificateFile, folder.path() / "console-tls.crt");
    // The key file is readable and writable by its owner alone.
    EXPECT_EQ(modeOf(folder.path() / "console-tls.key"), 0600u);
    ASSERT_EQ(made.credentials.chain.size(), 1);
    EXPECT_EQ(made.credentials.fingerprint, browsersFingerprint(made.credentials.chain.front()));
    EXPECT_EQ(made.credentials.key.algorithm(), QSsl::Ec);

    // 400 days later the same pair is served, key included.
    const KeptCertificate again = keepSelfSigned(folder.path(), kNames, now + days(400));
    EXPECT_EQ(again.madeBecause, std::nullopt);
    EXPECT_EQ(again.credentials.fingerprint, made.credentials.fingerprint);
    EXPECT_EQ(again.credentials.key, made.credentials.key);
}

TEST(KeptCertificate, NamesTheBoxAndItsAddressForTlsServersOnly) {
    TempFolder folder;
    const auto now = system_clock::now();
    const QSslCertificate certificate =
        keepSelfSigned(folder.path(), kNames, now).credentials.chain.front();
    const auto names = certificate.subjectAlternativeNames();
    EXPECT_EQ(names.values(QSsl::DnsEntry), QStringList{"caixa-01"});
    EXPECT_EQ(names.values(QSsl::IpAddressEntry), QStringList{"10.255.0.1"});
    EXPECT_EQ(certificate.subjectInfo(QSslCertificate::CommonName), QStringList{"caixa-01"});
    EXPECT_TRUE(certificate.isSelfSigned());
    // Apple's systems refuse a server's certificate valid for longer than 825 days.
    EXPECT_LE(certificate.effectiveDate().daysTo(certificate.expiryDate()), 825);
    // Still valid beyond 790 days from now, under the 825-day cap above.
    EXPECT_GT(certificate.expiryDate(), QDateTime::currentDateTimeUtc().addDays(790));
    QStringList extensions;
    for (const auto& extension : certificate.extensions())
        extensions << extension.name();
    EXPECT_TRUE(extensions.contains("extendedKeyUsage")) << extensions.join(' ').toStdString();

    // With no address given, the certificate has no IP entry, only the host name.
    TempFolder everyAddress;
    const QSslCertificate onAll =
        keepSelfSigned(everyAddress.path(), {"caixa-01", std::nullopt}, now)
            .credentials.chain.front();
    EXPECT_EQ(onAll.subjectAlternativeNames().values(QSsl::IpAddressEntry), QStringList{});
}

TEST(KeptCertificate, IsMadeAnewNearItsEndOrWhenItsFilesCannotBeUsed) {
    const auto now = system_clock::now();
    // 29 days before the kept one expires, which is near enough for a new pair to be made.
    const auto nearTheEnd = now + kSelfSignedValidity - days(29);
    TempFolder folder;
    const auto first = keepSelfSigned(folder.path(), kNames, now).credentials.fingerprint;
    const KeptCertificate renewed = keepSelfSigned(folder.path(), kNames, nearTheEnd);
    ASSERT_TRUE(renewed.madeBecause);
    EXPECT_TRUE(renewed.madeBecause->starts_with("the one kept expires on "))
        << *renewed.madeBecause;
    EXPECT_NE(renewed.credentials.fingerprint, first);

    // Each file damaged in turn is named in the reason a new pair was made.
    for (const char* damaged : {"console-tls.crt", "console-tls.key"}) {
        folder.write(damaged, "damaged");
        const KeptCertificate replaced = keepSelfSigned(folder.path(), kNames, now);
        ASSERT_TRUE(replaced.madeBecause) << damaged;
        EXPECT_NE(replaced.madeBecause->find(damaged), std::string::npos) << *replaced.madeBecause;
    }
    // A missing key file also makes a new pair.
    fs::remove(folder.path() / "console-tls.key");
    EXPECT_TRUE(keepSelfSigned(folder.path(), kNames, now).madeBecause);
}

} // namespace
} // namespace precivox
