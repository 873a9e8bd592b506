/*
 * Picks the web console's TLS credentials: the store's own certificate and key files when either
 * is configured, otherwise a self-signed certificate kept in the state folder. Both paths log the
 * certificate file and its SHA-256 fingerprint, and the self-signed path also logs when and why a
 * new one was made. A missing state folder or only half of the file pair raises TlsFileError.
 */
#include "ConsoleCertificate.h"

#include "CertificateFiles.h"
#include "KeptCertificate.h"
#include "Log.h"
#include "StateFolder.h"

#include <QSysInfo>

namespace precivox {

namespace {

// The machine's host name always goes in; the listen address is added only when it is not 0.0.0.0.
CertificateNames namesFor(const ListenAddress& address) {
    CertificateNames names{QSysInfo::machineHostName().toStdString(), std::nullopt};
    if (address.address != std::array<uint8_t, 4>{0, 0, 0, 0})
        names.address = address.address;
    return names;
}

std::string describe(const CertificateNames& names) {
    if (!names.address)
        return names.hostName;
    const auto& bytes = *names.address;
    return names.hostName + " and " + std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) +
           "." + std::to_string(bytes[2]) + "." + std::to_string(bytes[3]);
}

TlsCredentials storesOwn(const WebCertificateFiles& files,
                         std::chrono::system_clock::time_point now) {
    // Reached only when at least one file is named, so when the key is missing the certificate is
    // present for the message, and the reverse below.
    if (!files.key)
        throw TlsFileError(files.certificate->string() +
                           ": [Web] Certificado names it but Chave names no key; give both, or "
                           "neither for a certificate made for the box");
    if (!files.certificate)
        throw TlsFileError(files.key->string() +
                           ": [Web] Chave names it but Certificado names no certificate; give "
                           "both, or neither for a certificate made for the box");
    return loadCertificateFiles(*files.certificate, *files.key, now);
}

TlsCredentials madeForTheBox(StateFolder& stateFolder, const ListenAddress& address,
                             std::chrono::system_clock::time_point now) {
    const auto folder = stateFolder.ready();
    if (!folder)
        throw TlsFileError(stateFolder.path().string() +
                           ": no state folder to keep the console's certificate in");
    const CertificateNames names = namesFor(address);
    KeptCertificate kept = keepSelfSigned(*folder, names, now);
    // madeBecause is set only when a certificate was made now, so reusing a kept one logs just its
    // fingerprint.
    if (kept.madeBecause)
        logInfo(lcWeb, "web console: made a self-signed certificate for " + describe(names) +
                           ", valid until " + utcDay(kept.credentials.notAfter) + ", kept in " +
                           kept.certificateFile.string() + " (" + *kept.madeBecause + ")");
    logInfo(lcWeb, "web console certificate " + kept.certificateFile.string() +
                       ", SHA-256 fingerprint " + kept.credentials.fingerprint);
    return std::move(kept.credentials);
}

} // namespace

TlsCredentials consoleCertificate(const WebCertificateFiles& files, StateFolder& stateFolder,
                                  const ListenAddress& address,
                                  std::chrono::system_clock::time_point now) {
    // Neither file named selects the self-signed path; naming only one still goes to storesOwn,
    // which refuses it.
    if (!files.certificate && !files.key)
        return madeForTheBox(stateFolder, address, now);
    TlsCredentials own = storesOwn(files, now);
    logInfo(lcWeb, "web console certificate " + files.certificate->string() +
                       ", SHA-256 fingerprint " + own.fingerprint);
    return own;
}

} // namespace precivox
