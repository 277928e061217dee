#pragma once
// This computer's identity towards Android TV devices: one long-lived RSA 2048 key and a
// self-signed certificate for it (written here in DER, field by field), kept in the Secret Service
// as two items labelled with the client label and presented on every pairing and remote link. A TV
// pairs with the certificate's public key, so the identity is made once and found again on later
// launches. Key material is never logged and never written to a file.

#include <QByteArray>
#include <QDateTime>
#include <QSslCertificate>
#include <QSslKey>
#include <optional>

namespace halvorane {

class RSAKey;

// The items' label (their Secret Service "service") and the certificate's common name.
inline constexpr auto clientLabel = "Halvorane Android TV Remote";
// The keychain status of an item that is already there.
inline constexpr int duplicateItem = -25299;

struct ClientIdentity {
    QSslCertificate certificate;
    QSslKey key;
};

// The stored identity; none when there is none or it cannot be used (then it must be created).
std::optional<ClientIdentity> loadClientIdentity();
// Deletes stale items, makes and stores a new key and certificate. Throws `AndroidTVError::certificate`
// naming the step that failed.
ClientIdentity createClientIdentity();
// The first step of `createClientIdentity`: the key items of the client label and the certificate
// items of the product name alone.
void deleteStaleClientItems();
// The stored identity, else a new one.
ClientIdentity obtainClientIdentity();

// The DER certificate of the key, valid from one day before `created` for 3,650 days after it.
QByteArray clientCertificateDER(const RSAKey &key, const QDateTime &created);

struct RSAPublicKeyNumbers {
    QByteArray modulus;  // without leading zero bytes
    QByteArray exponent; // without leading zero bytes
};
// The RSA public key of a certificate. Throws `AndroidTVError::certificate` without a readable public
// key, `ProtoError::malformed` for one that is not RSA.
RSAPublicKeyNumbers rsaPublicKeyNumbers(const QSslCertificate &certificate);

} // namespace halvorane
