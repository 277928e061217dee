/*
 * Supplies the client's RSA key with its self-signed certificate, kept as two keychain items under
 * one label. `obtainClientIdentity` loads the stored pair and creates a new one only when loading
 * gives nothing. Creation clears old items, stores a fresh key, assembles and signs the
 * certificate in DER, stores it and then reads the key back. Loading and creation both end in
 * `identityFor`, which accepts a stored key only if its public numbers equal those in the
 * certificate.
 */
#include "TVKit/AndroidTV/ClientIdentity.h"

#include "Platform/Keychain.h"
#include "Platform/RSAKey.h"
#include "TVKit/AndroidTV/AndroidTVError.h"
#include "TVKit/AndroidTV/DER.h"
#include "TVKit/AndroidTV/ProtoWire.h"
#include "TVKit/NetworkLog.h"

#include <QRandomGenerator>

namespace halvorane {

namespace {

// The Secret Service items: the service is the label, the account says what the item holds.
const QString keyAccount = QStringLiteral("private key");
const QString certificateAccount = QStringLiteral("certificate");
// The label of certificates made before the client label existed.
const QString staleCertificateLabel = QStringLiteral("Halvorane");

// The certificate becomes valid a day before its creation, so a device whose clock is up to a day
// behind does not see it as not yet valid.
constexpr qint64 backdating = 86400;   // one day, in seconds
// Counted from the creation, not from the backdated start, so the whole span is 3,651 days.
constexpr qint64 validity = 315360000; // 3,650 days, in seconds
constexpr int keyBits = 2048;

QString label() { return QString::fromLatin1(clientLabel); }

// OBJECT IDENTIFIER and NULL: an algorithm identifier with no parameters.
QByteArray algorithm(const QByteArray &oid) {
    // The length is given explicitly because the second byte is zero, where a plain C string would
    // end.
    return derSequence({derElement(DERTag::objectIdentifier, oid), QByteArray("\x05\x00", 2)});
}
const QByteArray sha256WithRSAEncryption = QByteArray::fromHex("2a864886f70d01010b");
const QByteArray rsaEncryption = QByteArray::fromHex("2a864886f70d010101");
const QByteArray commonName = QByteArray::fromHex("550403");

// The leading zero byte says that no bits of the last byte are unused. `rsaPublicKeyNumbers` skips
// the same byte when it reads a key.
QByteArray bitString(const QByteArray &bytes) { return derElement(DERTag::bitString, '\0' + bytes); }

QByteArray name() {
    return derSequence(
        {derSet({derSequence({derElement(DERTag::objectIdentifier, commonName), derUTF8String(label())})})});
}

// The serial: 0x01 and eight random bytes, always positive and nine bytes long.
QByteArray serialNumber() {
    // The loop starts at 1, so the first byte stays 0x01. Its top bit is clear, which makes the
    // number positive without padding, and as it is not zero the length never shrinks.
    QByteArray serial(9, '\x01');
    for (qsizetype index = 1; index < serial.size(); ++index)
        serial[index] = char(QRandomGenerator::system()->bounded(256));
    return serial;
}

[[noreturn]] void raiseCertificate(const QString &step, const QString &reason) {
    raise(AndroidTVError::certificate, step + (reason.isEmpty() ? QStringLiteral("unknown") : reason));
}

// `identity` is set only together with `success`. The status alone is not enough: a lookup that
// succeeds without data passes on `success` with no identity, so callers test `identity`.
struct Pairing {
    int status = Keychain::itemNotFound;
    std::optional<ClientIdentity> identity;
};

// The stored key that belongs to the certificate: the identity, or the status that says why not.
Pairing identityFor(const QSslCertificate &certificate) {
    const Keychain::Lookup lookup = Keychain::shared().find(label(), keyAccount);
    if (lookup.status != Keychain::success || !lookup.data)
        return {lookup.status, std::nullopt};
    try {
        const RSAKey key = RSAKey::fromPKCS8(*lookup.data);
        const RSAPublicKeyNumbers parts = rsaPublicKeyNumbers(certificate);
        // A certificate is usable only with its own private key, so a key left from another
        // certificate counts as not found.
        if (key.modulus() != parts.modulus || key.publicExponent() != parts.exponent)
            return {Keychain::itemNotFound, std::nullopt};
        const QSslKey sslKey(*lookup.data, QSsl::Rsa, QSsl::Der, QSsl::PrivateKey);
        if (sslKey.isNull())
            return {Keychain::itemNotFound, std::nullopt};
        return {Keychain::success, ClientIdentity{certificate, sslKey}};
    } catch (const Error &) {
        // Unreadable keys and certificates are treated like missing ones, so that loading leads to
        // a new identity and not to an exception.
        return {Keychain::itemNotFound, std::nullopt};
    }
}

} // namespace

std::optional<ClientIdentity> loadClientIdentity() {
    const Keychain::Lookup lookup = Keychain::shared().find(label(), certificateAccount);
    // No certificate is the normal state before the first creation, so it is not logged as an
    // error.
    if (lookup.status == Keychain::itemNotFound)
        return std::nullopt;
    const QSslCertificate certificate = lookup.data ? QSslCertificate(*lookup.data, QSsl::Der) : QSslCertificate();
    if (lookup.status != Keychain::success || certificate.isNull()) {
        networkLog().error(QStringLiteral("Client certificate lookup failed: ") + QString::number(lookup.status));
        return std::nullopt;
    }
    const Pairing pairing = identityFor(certificate);
    if (!pairing.identity) {
        networkLog().error(QStringLiteral("Client certificate has no key (") + QString::number(pairing.status) +
                           QStringLiteral("); creating a new one"));
        // Only the certificate goes here; `deleteStaleClientItems` removes the key when the new
        // identity is created.
        Keychain::shared().remove(label(), certificateAccount);
        return std::nullopt;
    }
    networkLog().info(QStringLiteral("Client certificate loaded"));
    return pairing.identity;
}

// Has to run before a new key is added, since it deletes whatever key is stored under the current
// label. The results are only logged, so a failed removal does not stop the creation.
void deleteStaleClientItems() {
    const int keys = Keychain::shared().remove(label(), keyAccount);
    const int certificates = Keychain::shared().remove(staleCertificateLabel, certificateAccount);
    networkLog().info(QStringLiteral("Client certificate: stale items deleted (keys ") + QString::number(keys) +
                      QStringLiteral(", certificates ") + QString::number(certificates) + QStringLiteral(")"));
}

namespace {

// The PKCS #1 RSAPublicKey.
QByteArray rsaPublicKey(const RSAKey &key) {
    return derSequence({derInteger(key.modulus()), derInteger(key.publicExponent())});
}

// The part that gets signed; the order of the elements is fixed by X.509. The version value 2
// stands for version 3, and the same name serves as issuer and subject because the certificate
// signs itself.
QByteArray tbsCertificate(const QByteArray &publicKey, const QDateTime &created) {
    return derSequence({
        derElement(DERTag::contextZero, derInteger(QByteArray(1, '\x02'))),
        derInteger(serialNumber()),
        algorithm(sha256WithRSAEncryption),
        name(),
        derSequence({derValidityTime(created.addSecs(-backdating)), derValidityTime(created.addSecs(validity))}),
        name(),
        derSequence({algorithm(rsaEncryption), bitString(publicKey)}),
    });
}

// The algorithm must match the one inside `tbs`, and `tbs` must go in byte for byte, because the
// signature covers exactly those bytes.
QByteArray signedCertificate(const QByteArray &tbs, const QByteArray &signature) {
    return derSequence({tbs, algorithm(sha256WithRSAEncryption), bitString(signature)});
}

} // namespace

// Builds the certificate without touching the keychain. The random serial makes two results differ
// even for the same key and time.
QByteArray clientCertificateDER(const RSAKey &key, const QDateTime &created) {
    const QByteArray tbs = tbsCertificate(rsaPublicKey(key), created);
    return signedCertificate(tbs, key.signSHA256(tbs));
}

ClientIdentity createClientIdentity() {
    deleteStaleClientItems();
    std::optional<RSAKey> key;
    try {
        key = RSAKey::generate(keyBits);
    } catch (const Error &error) {
        raiseCertificate(QStringLiteral("key: "), error.message());
    }
    // The key is stored before the certificate. If a later step fails, only a key without a
    // certificate remains: loading then finds no certificate, and the next creation removes the
    // key.
    const int keyStatus = Keychain::shared().add(label(), keyAccount, key->pkcs8());
    // An item that already exists is accepted for now; the `identityFor` call at the end decides
    // whether the stored key fits.
    if (keyStatus != Keychain::success && keyStatus != duplicateItem)
        raiseCertificate(QStringLiteral("key: "), QStringLiteral("keyring ") + QString::number(keyStatus));
    QByteArray publicKey;
    try {
        publicKey = rsaPublicKey(*key);
    } catch (const Error &error) {
        raiseCertificate(QStringLiteral("public key: "), error.message());
    }
    const QByteArray tbs = tbsCertificate(publicKey, QDateTime::currentDateTimeUtc());
    QByteArray signature;
    try {
        signature = key->signSHA256(tbs);
    } catch (const Error &error) {
        raiseCertificate(QStringLiteral("signature: "), error.message());
    }
    const QByteArray der = signedCertificate(tbs, signature);
    // Qt has to be able to parse the finished bytes before they are stored, so a malformed
    // certificate does not reach the keychain.
    const QSslCertificate certificate(der, QSsl::Der);
    if (certificate.isNull())
        raise(AndroidTVError::certificate, QStringLiteral("certificate rejected"));
    const int status = Keychain::shared().add(label(), certificateAccount, der);
    if (status != Keychain::success && status != duplicateItem)
        raise(AndroidTVError::certificate, QStringLiteral("keyring ") + QString::number(status));
    // Reads the key back instead of using the one in memory. If the add above met an older key,
    // the moduli differ and the creation fails here.
    const Pairing pairing = identityFor(certificate);
    if (!pairing.identity)
        raise(AndroidTVError::certificate, QStringLiteral("identity ") + QString::number(pairing.status));
    networkLog().info(QStringLiteral("Client certificate created"));
    return *pairing.identity;
}

ClientIdentity obtainClientIdentity() {
    // Loading gives nothing after a failed lookup as well as for a missing item, so both lead to a
    // new identity.
    if (std::optional<ClientIdentity> stored = loadClientIdentity())
        return *stored;
    return createClientIdentity();
}

// Unwraps the key layer by layer and raises an error at the first layer that is not as expected,
// so a key of another type is refused, not misread.
RSAPublicKeyNumbers rsaPublicKeyNumbers(const QSslCertificate &certificate) {
    const QSslKey publicKey = certificate.publicKey();
    if (publicKey.isNull())
        raise(AndroidTVError::certificate, QStringLiteral("no public key"));
    const QByteArray info = publicKey.toDer();
    if (info.isEmpty())
        raise(AndroidTVError::certificate, QStringLiteral("public key unreadable"));
    // SubjectPublicKeyInfo: the algorithm, then the RSAPublicKey in a BIT STRING.
    const QList<DERElement> outer = derElements(info);
    // An empty outer list gives empty parts, which the size check below turns into `malformed`
    // before anything is indexed.
    const QList<DERElement> parts = outer.isEmpty() ? QList<DERElement>() : derElements(outer[0].content);
    if (parts.size() < 2 || parts[0].tag != DERTag::sequence || parts[1].tag != DERTag::bitString ||
        parts[1].content.isEmpty())
        raise(ProtoError::malformed);
    const QList<DERElement> identifier = derElements(parts[0].content);
    if (identifier.isEmpty() || identifier[0] != DERElement{DERTag::objectIdentifier, rsaEncryption})
        raise(ProtoError::malformed);
    // Drops the byte that counts unused bits; the check above made sure that the content is not
    // empty.
    const QList<DERElement> sequence = derElements(parts[1].content.mid(1));
    if (sequence.isEmpty() || sequence[0].tag != DERTag::sequence)
        raise(ProtoError::malformed);
    const QList<DERElement> numbers = derElements(sequence[0].content);
    if (numbers.size() < 2 || numbers[0].tag != DERTag::integer || numbers[1].tag != DERTag::integer)
        raise(ProtoError::malformed);
    // DER puts a zero byte before a number whose top bit is set, so a 2048-bit modulus takes 257
    // bytes and becomes 256 here. Zeros further in stay: the exponent 65537, bytes 01 00 01, is
    // unchanged.
    const auto withoutLeadingZeros = [](QByteArray bytes) {
        while (!bytes.isEmpty() && bytes[0] == '\0')
            bytes.remove(0, 1);
        return bytes;
    };
    return {withoutLeadingZeros(numbers[0].content), withoutLeadingZeros(numbers[1].content)};
}

} // namespace halvorane
