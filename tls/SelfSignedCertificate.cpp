/*
 * Builds a new self-signed TLS server certificate with libcrypto. makeSelfSigned generates a P-256
 * key, then fills an X509: version, serial, validity, subject and issuer, public key, extensions
 * and alternative names. It signs last, because the signature covers everything set before it.
 * Failing calls become std::runtime_error through check (status 1 expected) or made (non-null
 * expected), naming the step and libcrypto's reason. The owners from OpenSslOwners free the
 * intermediate objects when one of these throws. The result is returned as PEM text.
 */
#include "SelfSignedCertificate.h"

#include "OpenSslCredentials.h"

#include <stdexcept>

namespace precivox {

namespace {

using namespace openssl;

void check(int result, const char* what) {
    if (result != 1)
        throw std::runtime_error(std::string("cannot make the certificate: ") + what + ": " +
                                 lastError());
}

// Passes the object through unchanged, so an allocation can be checked and handed straight to its
// owner in one expression.
template <typename T> T made(T object, const char* what) {
    if (!object)
        throw std::runtime_error(std::string("cannot make the certificate: ") + what + ": " +
                                 lastError());
    return object;
}

// 127 random bits: positive, and unique among the certificates a browser may have seen.
void setSerial(X509* certificate) {
    BigNumber serial(made(BN_new(), "serial"));
    // BN_RAND_TOP_ANY leaves the top bit free, so the value stays below 2^127.
    check(BN_rand(serial.get(), 127, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY), "serial");
    // Given the certificate's own serial field, BN_to_ASN1_INTEGER writes into it in place.
    made(BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(certificate)), "serial");
}

void setValidity(X509* certificate, std::chrono::system_clock::time_point now) {
    // With `now` at 12:00, the certificate is valid from 11:00 that day until 11:00
    // kSelfSignedValidity later.
    const auto from = now - std::chrono::hours(1);
    made(
        ASN1_TIME_set(X509_getm_notBefore(certificate), std::chrono::system_clock::to_time_t(from)),
        "validity");
    made(ASN1_TIME_set(X509_getm_notAfter(certificate),
                       std::chrono::system_clock::to_time_t(from + kSelfSignedValidity)),
         "validity");
}

void setName(X509* certificate, const std::string& hostName) {
    Name name(made(X509_NAME_new(), "name"));
    // A length of -1 means the text is read up to its NUL; location -1 appends the entry.
    check(X509_NAME_add_entry_by_txt(name.get(), "O", MBSTRING_UTF8,
                                     reinterpret_cast<const unsigned char*>("Precivox"), -1, -1, 0),
          "name");
    check(X509_NAME_add_entry_by_txt(name.get(), "CN", MBSTRING_UTF8,
                                     reinterpret_cast<const unsigned char*>(hostName.c_str()), -1,
                                     -1, 0),
          "name");
    check(X509_set_subject_name(certificate, name.get()), "name");
    // Subject and issuer are the same name, as a certificate signed by its own key requires.
    check(X509_set_issuer_name(certificate, name.get()), "name");
}

// `type` GEN_DNS holds an IA5String, GEN_IPADD the address's bytes in an OCTET STRING.
GeneralName nameOfType(int type, const void* bytes, int size) {
    Asn1String value(
        made(ASN1_STRING_type_new(type == GEN_DNS ? V_ASN1_IA5STRING : V_ASN1_OCTET_STRING),
             "alternative name"));
    check(ASN1_STRING_set(value.get(), bytes, size), "alternative name");
    GeneralName name(made(GENERAL_NAME_new(), "alternative name"));
    // set0 hands `value` over to `name`, so it is released here to keep it from being freed twice.
    GENERAL_NAME_set0_value(name.get(), type, value.release());
    return name;
}

void setAlternativeNames(X509* certificate, const CertificateNames& names) {
    GeneralNames alternatives(made(GENERAL_NAMES_new(), "alternative names"));
    auto add = [&](GeneralName name) {
        // The push returns 0 on failure, which made rejects. The owner is released only after a
        // successful push, so on failure `name` is still freed.
        made(sk_GENERAL_NAME_push(alternatives.get(), name.get()), "alternative names");
        name.release();
    };
    add(nameOfType(GEN_DNS, names.hostName.data(), static_cast<int>(names.hostName.size())));
    if (names.address)
        add(nameOfType(GEN_IPADD, names.address->data(), static_cast<int>(names.address->size())));
    // The add1 call encodes the list into the extension; the list stays with its owner, which
    // frees it on return.
    check(X509_add1_ext_i2d(certificate, NID_subject_alt_name, alternatives.get(), 0, 0),
          "alternative names");
}

// A server's certificate, no authority: browsers and Prometheus take it pinned as it is.
void addExtension(X509* certificate, int nid, const char* value) {
    X509V3_CTX context;
    // The certificate is both issuer and subject here. The "hash" key identifier is computed from
    // the subject's public key, so X509_set_pubkey must run before addExtension.
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    Extension extension(made(X509V3_EXT_conf_nid(nullptr, &context, nid, value), value));
    check(X509_add_ext(certificate, extension.get(), -1), value);
}

} // namespace

PemPair makeSelfSigned(const CertificateNames& names, std::chrono::system_clock::time_point now) {
    Key key(made(EVP_EC_gen("P-256"), "key"));
    Certificate certificate(made(X509_new(), "certificate"));
    check(X509_set_version(certificate.get(), X509_VERSION_3), "version");
    setSerial(certificate.get());
    setValidity(certificate.get(), now);
    setName(certificate.get(), names.hostName);
    check(X509_set_pubkey(certificate.get(), key.get()), "public key");
    addExtension(certificate.get(), NID_basic_constraints, "critical,CA:FALSE");
    addExtension(certificate.get(), NID_ext_key_usage, "serverAuth");
    addExtension(certificate.get(), NID_subject_key_identifier, "hash");
    setAlternativeNames(certificate.get(), names);
    // X509_sign returns the signature's length, not 1, so success is anything above zero and check
    // is used only to raise.
    if (X509_sign(certificate.get(), key.get(), EVP_sha256()) <= 0)
        check(0, "signature");
    return {pemOf(certificate.get()), pemOf(key.get())};
}

} // namespace precivox
