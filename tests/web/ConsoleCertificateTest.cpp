/*
 * Tests consoleCertificate, which yields the TLS credentials the web console serves. With no files
 * given it makes a self-signed certificate for the machine's host name and the store address,
 * keeps it in the state folder and logs its SHA-256 fingerprint. With both files given it takes
 * them and writes nothing. Each test puts the state folder under a TempFolder and captures the log
 * so that lines can be compared word for word.
 */
#include "ConsoleCertificate.h"

#include "LogCapture.h"
#include "SelfSignedCertificate.h"
#include "StateFolder.h"
#include "TempFolder.h"

#include <QSysInfo>
#include <gmock/gmock.h>

namespace precivox {
namespace {

using ::testing::HasSubstr;

constexpr ListenAddress kStoreAddress{{10, 255, 0, 1}, 7580};

TEST(ConsoleCertificate, MadeForTheBoxIsKeptInTheStateFolderAndItsFingerprintLogged) {
    TempFolder home;
    StateFolder state({(home.path() / "state").string(), std::nullopt, home.path().string()});
    test::LogCapture log;
    const TlsCredentials made = consoleCertificate({}, state, kStoreAddress);
    const std::string file = (home.path() / "state/console-tls.crt").string();
    const std::string fingerprintLine =
        "web console certificate " + file + ", SHA-256 fingerprint " + made.fingerprint + "\n";
    EXPECT_THAT(log.text(), HasSubstr("web console: made a self-signed certificate for " +
                                      QSysInfo::machineHostName().toStdString() +
                                      " and 10.255.0.1, valid until "));
    EXPECT_THAT(log.text(), HasSubstr(", kept in " + file + " (none was kept)\n"));
    EXPECT_THAT(log.text(), HasSubstr(fingerprintLine));

    // The second call finds the kept certificate: it logs only the fingerprint line, with no
    // "made" line, and gives the same fingerprint, so nothing was made anew.
    log.clear();
    EXPECT_EQ(consoleCertificate({}, state, kStoreAddress).fingerprint, made.fingerprint);
    EXPECT_EQ(log.text(), fingerprintLine);
}

TEST(ConsoleCertificate, OfTheStoreIsBothFilesOrAnErrorNamingTheOneGiven) {
    TempFolder home;
    StateFolder state({(home.path() / "state").string(), std::nullopt, home.path().string()});
    const PemPair own = makeSelfSigned({"loja", std::nullopt}, std::chrono::system_clock::now());
    const auto certificate = home.write("loja.crt", own.certificate);
    const auto key = home.write("loja.key", own.key);
    // Giving only one of the two files is an error that names the file given and the setting left
    // empty, as the messages show.
    const struct {
        WebCertificateFiles files;
        std::string error;
    } cases[] = {
        {{certificate, std::nullopt},
         certificate.string() + ": [Web] Certificado names it but Chave names no key"},
        {{std::nullopt, key},
         key.string() + ": [Web] Chave names it but Certificado names no certificate"},
    };
    for (const auto& c : cases) {
        try {
            consoleCertificate(c.files, state, kStoreAddress);
            // Reached only when no TlsFileError was thrown; the expected message is printed as the
            // failure.
            ADD_FAILURE() << c.error;
        } catch (const TlsFileError& error) {
            EXPECT_THAT(error.what(), HasSubstr(c.error));
        }
    }

    test::LogCapture log;
    const TlsCredentials taken = consoleCertificate({certificate, key}, state, kStoreAddress);
    EXPECT_EQ(log.text(), "web console certificate " + certificate.string() +
                              ", SHA-256 fingerprint " + taken.fingerprint + "\n");
    // With both files given, the state folder is not even created.
    EXPECT_FALSE(std::filesystem::exists(state.path())) << "nothing made for the box";
}

TEST(ConsoleCertificate, WithoutAStateFolderThereIsNoneMadeForTheBox) {
    TempFolder home;
    // A plain file sits where the state folder should be, so no folder can be made there and
    // consoleCertificate must throw, naming that path.
    const auto taken = home.write("state", "");
    StateFolder state({taken.string(), std::nullopt, home.path().string()});
    test::LogCapture log;
    try {
        consoleCertificate({}, state, kStoreAddress);
        ADD_FAILURE() << "made one";
    } catch (const TlsFileError& error) {
        EXPECT_EQ(std::string(error.what()),
                  taken.string() + ": no state folder to keep the console's certificate in");
    }
}

} // namespace
} // namespace precivox
