#pragma once

#include <filesystem>
#include <optional>

namespace precivox {

// The store's own certificate for the console, named in the settings file's [Web] section
// beside its password: Certificado, the certificate's PEM file (its chain after it), and
// Chave, its private key's. A key missing or empty is nothing; a file that cannot be read
// is logged and counts as neither.
struct WebCertificateFiles {
    std::optional<std::filesystem::path> certificate;
    std::optional<std::filesystem::path> key;
};

WebCertificateFiles readWebCertificateFiles(const std::filesystem::path& settingsFile);

} // namespace precivox
