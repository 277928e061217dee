/*
 * Turns numbers, strings and bytes into protobuf fields and frames, and reads them back. Both
 * directions rest on varints: field keys, lengths and numbers go through `appendVarint` and
 * `readVarint`. On the receiving side `readVarintFrame` cuts one message off a growing buffer, and
 * `ProtoReader` then decodes that message completely in its constructor, so the getters only look
 * values up.
 */
#include "TVKit/AndroidTV/ProtoWire.h"

#include <algorithm>

namespace halvorane {

QString errorMessage(ProtoError kind) {
    switch (kind) {
    case ProtoError::truncated: return QStringLiteral("The TV's message ended too early.");
    case ProtoError::malformed: return QStringLiteral("The TV's message couldn't be read.");
    }
    return {};
}

const char *errorDomain(ProtoError) { return "ProtoError"; }

// Seven bits a byte, lowest group first, with the top bit set on each byte but the last: 300
// becomes AC 02, and 0 is the single byte 00.
QByteArray appendVarint(quint64 value) {
    QByteArray bytes;
    while (value >= 0x80) {
        bytes.append(char((value & 0x7F) | 0x80));
        value >>= 7;
    }
    bytes.append(char(value));
    return bytes;
}

void appendLengthDelimited(int field, const QByteArray &bytes, QByteArray &into) {
    // The key is the field number shifted left by three bits plus the wire type, here 2: field 1
    // gives 0x0A.
    into += appendVarint(quint64(field) * 8 + 2);
    into += appendVarint(quint64(bytes.size()));
    into += bytes;
}

void appendStringField(int field, const QString &text, QByteArray &into) {
    appendLengthDelimited(field, text.toUtf8(), into);
}

void appendVarintField(int field, qint64 value, QByteArray &into) {
    into += appendVarint(quint64(field) * 8);
    // Clamped before the conversion to unsigned, which would turn -1 into the largest 64-bit
    // number.
    into += appendVarint(quint64(std::max<qint64>(0, value)));
}

QByteArray frameMessage(const QByteArray &message) { return appendVarint(quint64(message.size())) + message; }

// Undoes `appendVarint`: AC 02 gives 0x2C + (2 << 7) = 44 + 256 = 300. On a throw `position` has
// already moved past the bytes read.
quint64 readVarint(const QByteArray &bytes, qsizetype &position) {
    quint64 result = 0;
    for (int index = 0; index < 10; ++index) {
        if (position >= bytes.size())
            raise(ProtoError::truncated);
        const auto byte = quint8(bytes[position++]);
        // Bits beyond the 64th (the tenth byte's upper ones) are dropped.
        result |= quint64(byte & 0x7F) << (7 * index);
        if (!(byte & 0x80))
            return result;
    }
    // Ten bytes cover 64 bits, so a tenth byte that still announces another one cannot belong to a
    // valid number.
    raise(ProtoError::malformed);
}

std::optional<QByteArray> readVarintFrame(QByteArray &buffer) {
    // A local position, so that the buffer stays whole until a complete frame is there.
    qsizetype position = 0;
    quint64 length = 0;
    try {
        length = readVarint(buffer, position);
    } catch (const ProtoFailure &failure) {
        // Here a cut-off length only means that more bytes must arrive; ten continuation bytes are
        // a real error and go on to the caller.
        if (failure.kind() == ProtoError::truncated)
            return std::nullopt;
        throw;
    }
    // Checked before waiting for the message itself, so an oversized frame is refused as soon as
    // its length is known. The buffer is left as it is, and the next call fails alike.
    if (length > quint64(maximumFrameLength))
        raise(ProtoError::malformed);
    if (quint64(buffer.size() - position) < length)
        return std::nullopt;
    QByteArray message = buffer.mid(position, qsizetype(length));
    // From 02 08 01 03 the message 08 01 is returned and 03 stays as the start of the next frame.
    buffer = buffer.mid(position + qsizetype(length));
    return message;
}

ProtoReader::ProtoReader(const QByteArray &data) {
    qsizetype position = 0;
    const auto require = [&](quint64 count) {
        // `position` never passes the end, so the difference is not negative, and comparing it
        // avoids a sum that a 64-bit `count` could overflow.
        if (quint64(data.size() - position) < count)
            raise(ProtoError::truncated);
    };
    while (position < data.size()) {
        const quint64 key = readVarint(data, position);
        // The key 0x0A splits into field 1 and wire type 2.
        const auto field = qint64(key >> 3);
        switch (key & 7) {
        case 0: m_fields[field].append(Value(readVarint(data, position))); break;
        case 2: {
            const quint64 length = readVarint(data, position);
            require(length);
            m_fields[field].append(Value(data.mid(position, qsizetype(length))));
            position += qsizetype(length);
            break;
        }
        // Skipped values must still be there in full, or the next key would be read from the wrong
        // place.
        case 1:
            require(8);
            position += 8;
            break;
        case 5:
            require(4);
            position += 4;
            break;
        default: raise(ProtoError::malformed);
        }
    }
}

// The pointer leads into `m_fields` and is good only while this reader lives.
const ProtoReader::Value *ProtoReader::first(qint64 field) const {
    const auto found = m_fields.constFind(field);
    return found == m_fields.constEnd() || found->isEmpty() ? nullptr : &found->first();
}

std::optional<quint64> ProtoReader::number(qint64 field) const {
    const Value *value = first(field);
    // Only the first value counts: if it holds bytes, the result is none, even when a number
    // follows under the same field.
    if (const auto *number = value ? std::get_if<quint64>(value) : nullptr)
        return *number;
    return std::nullopt;
}

std::optional<ProtoReader> ProtoReader::nested(qint64 field) const {
    const Value *value = first(field);
    const auto *bytes = value ? std::get_if<QByteArray>(value) : nullptr;
    if (!bytes)
        return std::nullopt;
    try {
        // Wire type 2 does not tell a message from a string, so decoding is the test. Empty bytes
        // pass as a message without fields.
        return ProtoReader(*bytes);
    } catch (const ProtoFailure &) {
        return std::nullopt;
    }
}

std::optional<QString> ProtoReader::string(qint64 field) const {
    const Value *value = first(field);
    if (const auto *bytes = value ? std::get_if<QByteArray>(value) : nullptr)
        return QString::fromUtf8(*bytes);
    return std::nullopt;
}

std::optional<bool> ProtoReader::boolean(qint64 field) const {
    if (const auto value = number(field))
        return *value != 0;
    return std::nullopt;
}

} // namespace halvorane
