#pragma once
// The few DER encodings the client certificate is written with (single-byte tags, definite
// lengths), and a reader of one level of DER elements.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace halvorane {

namespace DERTag {
inline constexpr quint8 integer = 0x02;
inline constexpr quint8 bitString = 0x03;
inline constexpr quint8 null = 0x05;
inline constexpr quint8 objectIdentifier = 0x06;
inline constexpr quint8 utf8String = 0x0C;
inline constexpr quint8 utcTime = 0x17;
inline constexpr quint8 generalizedTime = 0x18;
inline constexpr quint8 sequence = 0x30;
inline constexpr quint8 set = 0x31;
inline constexpr quint8 contextZero = 0xA0;
} // namespace DERTag

QByteArray derElement(quint8 tag, const QByteArray &content);
// The big-endian number without leading zero bytes, with one zero put back when the first byte
// would read as negative.
QByteArray derInteger(const QByteArray &bytes);
QByteArray derUTF8String(const QString &text);
// "yyMMddHHmmssZ" in UTC.
QByteArray derUTCTime(const QDateTime &time);
// "yyyyMMddHHmmssZ" in UTC.
QByteArray derGeneralizedTime(const QDateTime &time);
// A certificate's validity time: UTCTime from 1950 to 2049, GeneralizedTime otherwise (RFC 5280).
QByteArray derValidityTime(const QDateTime &time);
QByteArray derSequence(const QList<QByteArray> &elements);
QByteArray derSet(const QList<QByteArray> &elements);

struct DERElement {
    quint8 tag;
    QByteArray content;
    bool operator==(const DERElement &) const = default;
};
// The elements laid one after another in the bytes; throws `ProtoError` when they do not fit.
QList<DERElement> derElements(const QByteArray &bytes);

} // namespace halvorane
