#pragma once
// The subset of the protobuf wire format the Android TV messages use, without a schema: writers
// for varint and length-delimited fields, a generic reader that keeps every field's values by
// number, and the frames they travel in on the TLS links (a varint byte length, then the message).
// The reader keeps wire types 0 and 2, skips 1 and 5 and rejects groups and 6 and 7.

#include "Platform/Error.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>
#include <variant>

namespace halvorane {

// `truncated`: the input ended inside a field or frame; `malformed`: it can never be valid.
enum class ProtoError { truncated, malformed };

QString errorMessage(ProtoError kind);
const char *errorDomain(ProtoError kind);

using ProtoFailure = TypedError<ProtoError>;

// The largest message a frame may announce.
inline constexpr qsizetype maximumFrameLength = 65536;

QByteArray appendVarint(quint64 value);
void appendLengthDelimited(int field, const QByteArray &bytes, QByteArray &into);
void appendStringField(int field, const QString &text, QByteArray &into);
// A varint field; a negative value goes on the wire as 0.
void appendVarintField(int field, qint64 value, QByteArray &into);
// The message with its varint length in front.
QByteArray frameMessage(const QByteArray &message);

// Reads one varint at `position` and leaves `position` after it.
quint64 readVarint(const QByteArray &bytes, qsizetype &position);
// Takes one complete frame's message off the front of the buffer; none (the buffer unchanged)
// while the frame is incomplete. A length above `maximumFrameLength` is `malformed`.
std::optional<QByteArray> readVarintFrame(QByteArray &buffer);

// One decoded message: every field's values in the order they appeared.
class ProtoReader {
public:
    using Value = std::variant<quint64, QByteArray>;

    // An empty input is a message without fields.
    explicit ProtoReader(const QByteArray &data);

    const QMap<qint64, QList<Value>> &fields() const { return m_fields; }

    // The first value of the field, when it has the asked-for type.
    std::optional<quint64> number(qint64 field) const;
    // The first value decoded as a message; none also when it does not decode.
    std::optional<ProtoReader> nested(qint64 field) const;
    // The first value as UTF-8, invalid sequences replaced by U+FFFD.
    std::optional<QString> string(qint64 field) const;
    std::optional<bool> boolean(qint64 field) const;

private:
    const Value *first(qint64 field) const;

    QMap<qint64, QList<Value>> m_fields;
};

} // namespace halvorane
