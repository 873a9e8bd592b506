/*
 * Keeps the console password as a PBKDF2-HMAC-SHA256 record made of an iteration count, a salt and
 * a derived hash, all of which travel through the settings text
 * "pbkdf2-sha256$ITERATIONS$SALT$HASH". parse checks that text field by field, and of makes a
 * fresh record from a random salt. text writes a record back in the form parse reads. matches
 * derives a key from the candidate password with the stored salt and iterations and compares it
 * with the stored hash.
 */
#include "WebPassword.h"

#include <QCryptographicHash>
#include <QList>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <stdexcept>

namespace precivox {

namespace {

constexpr std::string_view kScheme = "pbkdf2-sha256";
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;
// The ceiling parse accepts; the floor is kMinimumIterations from the header.
constexpr int kMaximumIterations = 10'000'000; // a login must not take minutes

QByteArray derive(std::string_view password, const QByteArray& salt, int iterations,
                  qsizetype length) {
    return QPasswordDigestor::deriveKeyPbkdf2(
        QCryptographicHash::Sha256,
        QByteArray(password.data(), static_cast<qsizetype>(password.size())), salt, iterations,
        static_cast<quint64>(length));
}

QByteArray base64Field(const QByteArray& field, const char* name) {
    // AbortOnBase64DecodingErrors makes a stray character fail. An empty result is refused too,
    // because an empty hash would let matches compare zero bytes and accept any password.
    auto decoded = QByteArray::fromBase64Encoding(field, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        throw std::invalid_argument(std::string("its ") + name + " is not base64");
    return decoded.decoded;
}

} // namespace

WebPasswordHash::WebPasswordHash(int iterations, QByteArray salt, QByteArray hash)
    : iterations_(iterations), salt_(std::move(salt)), hash_(std::move(hash)) {}

WebPasswordHash WebPasswordHash::parse(std::string_view text) {
    const auto fields = QByteArray(text.data(), static_cast<qsizetype>(text.size())).split('$');
    // Splitting on '$' must give exactly four fields; a fifth '$' anywhere is refused, and base64
    // never produces one.
    if (fields.size() != 4 || fields[0] != QByteArray(kScheme.data(), kScheme.size()))
        throw std::invalid_argument("it is not of the form pbkdf2-sha256$ITERATIONS$SALT$HASH");
    bool number = false;
    const qlonglong iterations = fields[1].toLongLong(&number);
    // The range is checked on the 64-bit value, so the cast to int below cannot overflow.
    if (!number || iterations < kMinimumIterations || iterations > kMaximumIterations)
        throw std::invalid_argument("its iterations are not a number from " +
                                    std::to_string(kMinimumIterations) + " to " +
                                    std::to_string(kMaximumIterations));
    // Salt and hash may have any non-empty length here; matches derives as many bytes as the
    // stored hash holds.
    return WebPasswordHash(static_cast<int>(iterations), base64Field(fields[2], "salt"),
                           base64Field(fields[3], "hash"));
}

WebPasswordHash WebPasswordHash::of(std::string_view password) {
    QByteArray salt(kSaltBytes, '\0');
    // The system generator fills all 16 salt bytes from the operating system's secure source.
    QRandomGenerator::system()->generate(salt.begin(), salt.end());
    return WebPasswordHash(kMinimumIterations, salt,
                           derive(password, salt, kMinimumIterations, kHashBytes));
}

std::string WebPasswordHash::text() const {
    // Standard base64 here round-trips through parse's decoding.
    return std::string(kScheme) + "$" + std::to_string(iterations_) + "$" +
           salt_.toBase64().toStdString() + "$" + hash_.toBase64().toStdString();
}

bool WebPasswordHash::matches(std::string_view password) const {
    const QByteArray candidate = derive(password, salt_, iterations_, hash_.size());
    // Keeps the loop below inside both arrays.
    if (candidate.size() != hash_.size())
        return false;
    // OR-ing every XOR makes the loop's time independent of where the first differing byte lies.
    unsigned char difference = 0;
    for (qsizetype i = 0; i < hash_.size(); ++i)
        difference |= static_cast<unsigned char>(candidate[i] ^ hash_[i]);
    return difference == 0;
}

} // namespace precivox
