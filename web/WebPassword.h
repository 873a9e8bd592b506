#pragma once

#include <QByteArray>
#include <string>
#include <string_view>

namespace precivox {

// The console's password as the settings file keeps it:
// "pbkdf2-sha256$ITERATIONS$SALT$HASH", PBKDF2-HMAC-SHA256 with salt and hash in base64.
class WebPasswordHash {
public:
    static constexpr int kMinimumIterations = 100000;

    // Raises std::invalid_argument saying what is wrong with the text, never quoting it.
    static WebPasswordHash parse(std::string_view text);
    // A new hash of the password, with a random salt.
    static WebPasswordHash of(std::string_view password);

    std::string text() const;
    // Compared in constant time.
    bool matches(std::string_view password) const;

private:
    WebPasswordHash(int iterations, QByteArray salt, QByteArray hash);

    int iterations_;
    QByteArray salt_;
    QByteArray hash_;
};

} // namespace precivox
