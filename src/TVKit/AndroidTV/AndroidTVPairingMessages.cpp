/*
 * Builds the pairing messages for the TV, sorts its replies by step, and turns the typed code into
 * the secret. Outgoing messages share one path: a payload is written first, then `envelope` puts
 * version and status before it. `decodePairingReply` checks that status first on the way back.
 * `pairingSecret` works apart from the wire format and yields bytes that `secret` can wrap.
 * Nothing here keeps state between calls.
 */
#include "TVKit/AndroidTV/AndroidTVPairingMessages.h"

#include "TVKit/AndroidTV/AndroidTVError.h"
#include "TVKit/AndroidTV/ProtoWire.h"
#include "TVKit/HostText.h"

#include <QCryptographicHash>

namespace halvorane::AndroidTVMessages {

namespace {

constexpr qint64 protocolVersion = 2;
constexpr qint64 statusOK = 200;
constexpr qint64 hexadecimalEncoding = 3;
constexpr qint64 codeLength = 6;
constexpr qint64 inputRole = 1;

// The envelope (version, status 200) around one step's payload.
QByteArray envelope(int payloadField, const QByteArray &payload) {
    // The payload's field number is what names the step: 10 for the request, 20 options, 30
    // configuration, 40 secret.
    QByteArray message;
    appendVarintField(1, protocolVersion, message);
    appendVarintField(2, statusOK, message);
    appendLengthDelimited(payloadField, payload, message);
    return message;
}

} // namespace

QByteArray pairingRequest(const QString &clientName) {
    QByteArray content;
    appendStringField(1, QString::fromLatin1(pairingServiceName), content);
    appendStringField(2, clientName, content);
    return envelope(10, content);
}

// The encoding is a message nested in field 1 of the content. Options carry the role in field 3
// and the configuration in field 2, hence the parameter.
QByteArray encodingMessage(int roleField, int payloadField) {
    QByteArray encoding;
    appendVarintField(1, hexadecimalEncoding, encoding);
    appendVarintField(2, codeLength, encoding);
    QByteArray content;
    appendLengthDelimited(1, encoding, content);
    appendVarintField(roleField, inputRole, content);
    return envelope(payloadField, content);
}

QByteArray options() { return encodingMessage(3, 20); }

QByteArray configuration() { return encodingMessage(2, 30); }

QByteArray secret(const QByteArray &secret) {
    QByteArray content;
    appendLengthDelimited(1, secret, content);
    return envelope(40, content);
}

QString PairingReply::text() const {
    switch (kind) {
    case Kind::failed: return QStringLiteral("failed(status: ") + QString::number(status) + QStringLiteral(")");
    case Kind::requestAck: return QStringLiteral("requestAck");
    case Kind::options: return QStringLiteral("options");
    case Kind::configurationAck: return QStringLiteral("configurationAck");
    case Kind::secretAck: return QStringLiteral("secretAck");
    case Kind::other: return QStringLiteral("other");
    }
    return {};
}

PairingReply decodePairingReply(const QByteArray &bytes) {
    const ProtoReader reader(bytes);
    // A reply without a status field reads as 0 and so counts as failed, not as `other`.
    const auto status = qint64(reader.number(2).value_or(0));
    if (status != statusOK)
        return {PairingReply::Kind::failed, status};
    // Presence alone decides, and the first match wins. Acknowledgements are numbered one above
    // the message they answer (10 gives 11), while options use 20 in both directions.
    const auto has = [&reader](qint64 field) { return reader.fields().contains(field); };
    if (has(11))
        return {PairingReply::Kind::requestAck};
    if (has(20))
        return {PairingReply::Kind::options};
    if (has(31))
        return {PairingReply::Kind::configurationAck};
    if (has(41))
        return {PairingReply::Kind::secretAck};
    return {PairingReply::Kind::other};
}

} // namespace halvorane::AndroidTVMessages

namespace halvorane {

namespace {

int hexDigit(QChar c) {
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

} // namespace

std::optional<QByteArray> hexBytes(const QString &text) {
    QByteArray bytes;
    // Takes two characters at a time; a lone last one makes a byte by itself, so "ABC" gives AB
    // and 0C.
    for (qsizetype at = 0; at < text.size(); at += 2) {
        int value = 0;
        for (const QChar c : QStringView(text).mid(at, 2)) {
            const int digit = hexDigit(c);
            if (digit < 0)
                return std::nullopt;
            value = value * 16 + digit;
        }
        bytes.append(char(value));
    }
    return bytes;
}

QByteArray pairingSecret(const QString &code, const QByteArray &clientModulus, const QByteArray &clientExponent,
                         const QByteArray &tvModulus, const QByteArray &tvExponent) {
    // Six characters make three bytes. For "4A1B2C" the digest takes in 1B 2C after the keys, and
    // its first byte must come out as 4A.
    const QString typed = trimmingBlanks(code).toUpper();
    const std::optional<QByteArray> bytes = typed.size() == 6 ? hexBytes(typed) : std::nullopt;
    if (!bytes)
        raise(AndroidTVError::wrongCode);
    QCryptographicHash digest(QCryptographicHash::Sha256);
    // The order of the parts is fixed: the same bytes in another order give another digest, and a
    // correct code would be refused.
    digest.addData(clientModulus);
    digest.addData(clientExponent);
    digest.addData(tvModulus);
    digest.addData(tvExponent);
    digest.addData(bytes->mid(1));
    const QByteArray secret = digest.result();
    // The check needs no message to the TV, so a mistyped code can be caught before anything is
    // sent.
    if (secret[0] != bytes->at(0))
        raise(AndroidTVError::wrongCode);
    return secret;
}

} // namespace halvorane
