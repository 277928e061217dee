#pragma once
// An RSA private key from the system's crypto library (OpenSSL): made new, or read back from its
// PKCS #8 bytes; it gives its public key's parts and its PKCS #8 bytes, and signs with PKCS #1
// v1.5 over SHA-256. Failures throw an `Error` of the domain "OpenSSL" whose message is the
// library's own reason (empty when it gave none).

#include <QByteArray>
#include <memory>

struct evp_pkey_st;

namespace halvorane {

class RSAKey {
public:
    static RSAKey generate(int bits);
    static RSAKey fromPKCS8(const QByteArray &der);

    // Big-endian, without leading zero bytes.
    QByteArray modulus() const;
    QByteArray publicExponent() const;
    // The private key as PKCS #8 PrivateKeyInfo DER.
    QByteArray pkcs8() const;
    // The PKCS #1 v1.5 signature of the SHA-256 digest of the data.
    QByteArray signSHA256(const QByteArray &data) const;

private:
    explicit RSAKey(evp_pkey_st *key);
    QByteArray publicNumber(const char *name) const;

    std::shared_ptr<evp_pkey_st> m_key;
};

} // namespace halvorane
