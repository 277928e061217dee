/*
 * Builds DER elements from the inside out and splits bytes back into elements. The writers all end
 * in `derElement`, which puts the tag and the length from `derLength` in front of finished
 * content, so nested structures are made by passing encoded elements to `derSequence` or `derSet`.
 * `derElements` goes the other way for one level; a caller descends by calling it again on an
 * element's content.
 */
#include "TVKit/AndroidTV/DER.h"

#include "TVKit/AndroidTV/ProtoWire.h"

#include <QLocale>
#include <QTimeZone>

namespace halvorane {

namespace {

// Below 128 the length is its own single byte. Above that, the first byte holds 0x80 plus the
// count of length bytes that follow: 300 is 0x012C and becomes 82 01 2C.
QByteArray derLength(qsizetype length) {
    if (length < 0x80)
        return QByteArray(1, char(length));
    QByteArray bytes;
    // Lowest byte first, each put in front, which gives big-endian order; stopping at zero leaves
    // no leading zero bytes.
    for (auto rest = quint64(length); rest; rest >>= 8)
        bytes.prepend(char(rest & 0xFF));
    return char(0x80 | bytes.size()) + bytes;
}

// With a fixed locale, so that no user setting changes the digits.
QByteArray derTime(quint8 tag, const QDateTime &time, const QString &format) {
    return derElement(tag, QLocale::c().toString(time.toUTC(), format).toLatin1());
}

QByteArray concatenated(const QList<QByteArray> &elements) {
    QByteArray content;
    for (const QByteArray &element : elements)
        content += element;
    return content;
}

} // namespace

QByteArray derElement(quint8 tag, const QByteArray &content) { return char(tag) + derLength(content.size()) + content; }

QByteArray derInteger(const QByteArray &bytes) {
    qsizetype start = 0;
    while (start < bytes.size() && bytes[start] == '\0')
        ++start;
    QByteArray content = bytes.mid(start);
    // The bytes 00 00 80 are stripped to 80, whose top bit would mean a negative number, so the
    // content becomes 00 80. Empty or all-zero input becomes the single byte 00.
    if (content.isEmpty() || quint8(content[0]) & 0x80)
        content.prepend('\0');
    return derElement(DERTag::integer, content);
}

QByteArray derUTF8String(const QString &text) { return derElement(DERTag::utf8String, text.toUtf8()); }

QByteArray derUTCTime(const QDateTime &time) {
    return derTime(DERTag::utcTime, time, QStringLiteral("yyMMddHHmmss'Z'"));
}

QByteArray derGeneralizedTime(const QDateTime &time) {
    return derTime(DERTag::generalizedTime, time, QStringLiteral("yyyyMMddHHmmss'Z'"));
}

QByteArray derValidityTime(const QDateTime &time) {
    // The year is taken in UTC, as it is written: half past midnight on 1 January 2050 at UTC+1 is
    // still 2049 and gets the two-digit form.
    const int year = time.toUTC().date().year();
    return year >= 1950 && year < 2050 ? derUTCTime(time) : derGeneralizedTime(time);
}

QByteArray derSequence(const QList<QByteArray> &elements) {
    return derElement(DERTag::sequence, concatenated(elements));
}

// The elements stay in the order given; nothing is sorted here.
QByteArray derSet(const QList<QByteArray> &elements) { return derElement(DERTag::set, concatenated(elements)); }

QList<DERElement> derElements(const QByteArray &bytes) {
    QList<DERElement> elements;
    qsizetype position = 0;
    while (position < bytes.size()) {
        const auto tag = quint8(bytes[position++]);
        if (position >= bytes.size())
            raise(ProtoError::truncated);
        const auto first = quint8(bytes[position++]);
        quint64 length = first;
        // With the top bit set, the low seven bits count the length bytes: after 82, the bytes 01
        // 2C give 1 * 256 + 44 = 300.
        if (first & 0x80) {
            const int count = first & 0x7F;
            // Four bytes at most keep the length within 32 bits.
            if (count > 4 || bytes.size() - position < count)
                raise(ProtoError::malformed);
            length = 0;
            for (int index = 0; index < count; ++index)
                length = length << 8 | quint8(bytes[position++]);
        }
        // Compared with what is left instead of adding to `position`, so a huge length cannot
        // overflow the sum.
        if (quint64(bytes.size() - position) < length)
            raise(ProtoError::truncated);
        elements.append({tag, bytes.mid(position, qsizetype(length))});
        position += qsizetype(length);
    }
    return elements;
}

} // namespace halvorane
