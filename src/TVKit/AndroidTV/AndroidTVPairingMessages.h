#pragma once
// The messages of the Android TV pairing service (port 6467) and the pairing secret: the request,
// options, configuration and secret this computer sends, the decoding of the TV's replies, and the
// secret proved from the six-character code the TV shows and both sides' RSA public keys.

#include <QByteArray>
#include <QString>
#include <optional>

namespace halvorane::AndroidTVMessages {

// The service name in the pairing request.
inline constexpr auto pairingServiceName = "halvorane";

QByteArray pairingRequest(const QString &clientName);
// The encoding (hexadecimal, six symbols) and the role, as payload field `payloadField` with the
// role in field `roleField`.
QByteArray encodingMessage(int roleField, int payloadField);
QByteArray options();
QByteArray configuration();
QByteArray secret(const QByteArray &secret);

// A reply of the TV, by the step it answers; `failed` for any status but 200.
struct PairingReply {
    enum class Kind { failed, requestAck, options, configurationAck, secretAck, other };

    Kind kind = Kind::other;
    qint64 status = 200; // for `failed`

    bool operator==(const PairingReply &) const = default;
    // The case name, a failed reply as "failed(status: 400)".
    QString text() const;
};

// Throws `ProtoError` when the bytes are no message.
PairingReply decodePairingReply(const QByteArray &bytes);

} // namespace halvorane::AndroidTVMessages

namespace halvorane {

// Two characters per byte; none when a group is not hexadecimal. An empty text is no bytes.
std::optional<QByteArray> hexBytes(const QString &text);
// The 32-byte secret for the typed code: SHA-256 over both public keys' parts (without leading
// zeros) and the code's second and third bytes; the code's first byte must be the digest's.
// Throws `AndroidTVError::wrongCode` for a code of the wrong form or whose check byte differs.
QByteArray pairingSecret(const QString &code, const QByteArray &clientModulus, const QByteArray &clientExponent,
                         const QByteArray &tvModulus, const QByteArray &tvExponent);

} // namespace halvorane
