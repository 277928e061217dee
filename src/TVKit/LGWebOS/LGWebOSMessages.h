#pragma once
// The SSAP messages of an LG webOS TV: the register and request messages the computer sends, and
// the TV's replies with the readers of their payloads.

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

namespace halvorane::LGWebOSMessages {

// The id of the register message and of the TV's answers to it.
inline constexpr auto registerID = "register_0";

struct Reply {
    QString type;              // "type" when a string, else empty
    std::optional<QString> id; // "id" when a string
    QJsonObject payload;       // "payload" when an object, else empty
    std::optional<QString> error;
};

// The register message; the client key is sent only when there is one.
QByteArray registerMessage(const std::optional<QString> &clientKey);
// A request with the id and uri; the payload member only when one is given.
QByteArray requestMessage(const QString &id, const QString &uri, const std::optional<QJsonObject> &payload);
// Throws the JSON reader's error for bytes that are not JSON, `URLError::cannotParseResponse` for
// JSON that is not an object.
Reply parseReply(const QByteArray &bytes);

// A JSON number that is a whole number (exactly representable); none for anything else.
std::optional<qint64> jsonInteger(const QJsonValue &value);
// "volume", else "volumeStatus"."volume"; none when neither is an integer.
std::optional<qint64> volumeLevel(const QJsonObject &payload);
// "muted", else "volumeStatus"."muteStatus", else "mute"; none (unknown) when none is a Boolean.
std::optional<bool> muteState(const QJsonObject &payload);

} // namespace halvorane::LGWebOSMessages
