/*
 * Wraps an OpenSSL key and turns the library's failures into exceptions. generate and fromPKCS8
 * are the ways in, and each passes its result through required before the constructor takes
 * ownership. The methods that export or sign check their calls with required or require, so a
 * failure throws instead of returning partial bytes.
 */
#include "Platform/RSAKey.h"

#include "Platform/Error.h"

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

namespace halvorane {

namespace {

// The library's last reason as an error; the queue is emptied so that it never names an old one.
[[noreturn]] void raiseLibraryError() {
    const unsigned long code = ERR_peek_last_error();
    QString reason;
    if (code) {
        char text[256];
        ERR_error_string_n(code, text, sizeof text);
        reason = QString::fromLatin1(text);
    }
    ERR_clear_error();
    throw Error(QStringLiteral("OpenSSL"), int(ERR_GET_REASON(code)), reason);
}

template <typename T>
T *required(T *value) {
    if (!value)
        raiseLibraryError();
    return value;
}

// The calls checked here report failure as 0 or a negative number, and an encoded length passes
// through the same test.
void require(int status) {
    if (status <= 0)
        raiseLibraryError();
}

} // namespace

// Takes over the caller's reference; copies of an RSAKey share the one key, which is freed with
// the last of them.
RSAKey::RSAKey(evp_pkey_st *key) : m_key(key, EVP_PKEY_free) {}

RSAKey RSAKey::generate(int bits) { return RSAKey(required(EVP_RSA_gen(static_cast<unsigned>(bits)))); }

RSAKey RSAKey::fromPKCS8(const QByteArray &der) {
    const auto *bytes = reinterpret_cast<const unsigned char *>(der.constData());
    std::unique_ptr<PKCS8_PRIV_KEY_INFO, decltype(&PKCS8_PRIV_KEY_INFO_free)> info(
        required(d2i_PKCS8_PRIV_KEY_INFO(nullptr, &bytes, der.size())), PKCS8_PRIV_KEY_INFO_free);
    RSAKey key(required(EVP_PKCS82PKEY(info.get())));
    // PKCS #8 can hold other kinds of key, such as elliptic curve ones, which parse without an
    // error.
    if (!EVP_PKEY_is_a(key.m_key.get(), "RSA"))
        throw Error(QStringLiteral("OpenSSL"), 0, QStringLiteral("not an RSA key"));
    return key;
}

QByteArray RSAKey::publicNumber(const char *name) const {
    // Starts null so that the library allocates the number, which is freed below. An exponent of
    // 65537 gives the three bytes 01 00 01.
    BIGNUM *number = nullptr;
    require(EVP_PKEY_get_bn_param(m_key.get(), name, &number));
    QByteArray bytes(BN_num_bytes(number), Qt::Uninitialized);
    BN_bn2bin(number, reinterpret_cast<unsigned char *>(bytes.data()));
    BN_free(number);
    return bytes;
}

QByteArray RSAKey::modulus() const { return publicNumber("n"); }

QByteArray RSAKey::publicExponent() const { return publicNumber("e"); }

QByteArray RSAKey::pkcs8() const {
    std::unique_ptr<PKCS8_PRIV_KEY_INFO, decltype(&PKCS8_PRIV_KEY_INFO_free)> info(
        required(EVP_PKEY2PKCS8(m_key.get())), PKCS8_PRIV_KEY_INFO_free);
    const int length = i2d_PKCS8_PRIV_KEY_INFO(info.get(), nullptr);
    require(length);
    QByteArray der(length, Qt::Uninitialized);
    // The encoder moves the pointer it is given past what it writes, so it gets one of its own.
    auto *out = reinterpret_cast<unsigned char *>(der.data());
    require(i2d_PKCS8_PRIV_KEY_INFO(info.get(), &out));
    return der;
}

QByteArray RSAKey::signSHA256(const QByteArray &data) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(required(EVP_MD_CTX_new()), EVP_MD_CTX_free);
    EVP_PKEY_CTX *settings = nullptr;
    require(EVP_DigestSignInit(context.get(), &settings, EVP_sha256(), nullptr, m_key.get()));
    require(EVP_PKEY_CTX_set_rsa_padding(settings, RSA_PKCS1_PADDING));
    const auto *bytes = reinterpret_cast<const unsigned char *>(data.constData());
    size_t length = 0;
    // The first call gives only an upper bound for the length; the second signs and stores the
    // real one, to which the array is cut.
    require(EVP_DigestSign(context.get(), nullptr, &length, bytes, size_t(data.size())));
    QByteArray signature(qsizetype(length), Qt::Uninitialized);
    require(EVP_DigestSign(context.get(), reinterpret_cast<unsigned char *>(signature.data()), &length, bytes,
                           size_t(data.size())));
    signature.truncate(qsizetype(length));
    return signature;
}

} // namespace halvorane
