/*
 * Makes two new P-256 keys in memory, then a self-signed root and a server certificate signed by
 * that root, and hands the results out as PEM text. The root has to be built first, because
 * newCert copies the issuer's name from it and signs with its key. A step that fails in check
 * throws, and the unique_ptr aliases free whatever OpenSSL objects were made up to then. The
 * root's private key is dropped when MakeTestTls returns, so nothing more can be signed under that
 * authority.
 */
#pragma once
// A certificate authority and a server certificate for 127.0.0.1, made afresh for a test,
// so HTTPS can be served and verified without any file of the machine: the server loads
// the certificate and key, the client trusts only the authority's PEM (libcurl's CAINFO).
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace kubra::testing {

struct TestTls {
    std::string CaPem;
    std::string CertPem;  // the server's certificate, signed by the authority
    std::string KeyPem;   // the server's private key
};

namespace tlsdetail {

// OpenSSL objects must go back through their own free functions, not delete, so the unique_ptr
// aliases below carry these deleters.
struct freeKey {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct freeCert {
    void operator()(X509* c) const { X509_free(c); }
};
using key = std::unique_ptr<EVP_PKEY, freeKey>;
using cert = std::unique_ptr<X509, freeCert>;

// Throws instead of using a gtest assertion, since ASSERT macros cannot be used in functions that
// return a value.
inline void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

inline key newKey() {
    key k(EVP_EC_gen("P-256"));
    check(bool(k), "key");
    return k;
}

// The value is in OpenSSL's configuration syntax, where a leading "critical," sets the critical
// flag. The context names subject and issuer, so "hash" is worked out from the subject's public
// key, which must therefore be set before this is called.
inline void addExtension(X509* c, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, c, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    check(ext != nullptr, "extension");
    // X509_add_ext stores a copy, at the end for -1, so ext is still ours to free.
    X509_add_ext(c, ext, -1);
    X509_EXTENSION_free(ext);
}

// A null issuer asks for a self-signed authority; issuerKey must then be the same key as
// subjectKey.
inline cert newCert(EVP_PKEY* subjectKey, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, long serial) {
    cert c(X509_new());
    check(bool(c), "certificate");
    // The version field counts from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(c.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(c.get()), serial);
    // Valid from a minute ago, so a small clock step does not make it "not yet valid", until 86400
    // seconds (one day) ahead.
    X509_gmtime_adj(X509_getm_notBefore(c.get()), -60);
    X509_gmtime_adj(X509_getm_notAfter(c.get()), 24 * 3600);
    X509_set_pubkey(c.get(), subjectKey);
    X509_NAME* name = X509_get_subject_name(c.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509_set_issuer_name(c.get(), issuer ? X509_get_subject_name(issuer) : name);
    X509* signer = issuer ? issuer : c.get();
    if (issuer) {
        addExtension(c.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        // A client that connects to a bare address looks for it in an IP entry here.
        addExtension(c.get(), signer, NID_subject_alt_name, "IP:127.0.0.1");
        addExtension(c.get(), signer, NID_ext_key_usage, "serverAuth");
    } else {
        addExtension(c.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(c.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
        addExtension(c.get(), signer, NID_subject_key_identifier, "hash");
    }
    // Signing comes last because the signature covers every field set above. X509_sign returns the
    // signature's length, or 0 on failure.
    check(X509_sign(c.get(), issuerKey, EVP_sha256()) > 0, "signature");
    return c;
}

inline std::string pem(X509* c) {
    BIO* b = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(b, c);
    char* data = nullptr;
    const long n = BIO_get_mem_data(b, &data);
    // data points into the BIO's own buffer, so the text is copied before BIO_free.
    std::string out(data, size_t(n));
    BIO_free(b);
    return out;
}

inline std::string pem(EVP_PKEY* k) {
    BIO* b = BIO_new(BIO_s_mem());
    // With no cipher given the key is written unencrypted, and the server needs no passphrase to
    // load it.
    PEM_write_bio_PrivateKey(b, k, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long n = BIO_get_mem_data(b, &data);
    std::string out(data, size_t(n));
    BIO_free(b);
    return out;
}

}  // namespace tlsdetail

inline TestTls MakeTestTls(const char* authority = "Kubra Test Authority") {
    using namespace tlsdetail;
    key caKey = newKey(), serverKey = newKey();
    // The serials 1 and 2 differ because both certificates carry the same issuer name.
    cert ca = newCert(caKey.get(), authority, nullptr, caKey.get(), 1);
    cert server = newCert(serverKey.get(), "127.0.0.1", ca.get(), caKey.get(), 2);
    return TestTls{.CaPem = pem(ca.get()), .CertPem = pem(server.get()), .KeyPem = pem(serverKey.get())};
}

}  // namespace kubra::testing
