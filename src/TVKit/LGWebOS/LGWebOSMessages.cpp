/*
 * Builds the JSON messages for the TV and reads its replies, without state or network access.
 * parseReply() splits a message into its envelope and payload, and volumeLevel() and muteState()
 * then search such a payload. A member that is missing or has the wrong type becomes none or
 * empty, while a message that is not a JSON object raises an error.
 */
#include "TVKit/LGWebOS/LGWebOSMessages.h"

#include "Platform/JSONError.h"
#include "Platform/URLError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>

namespace halvorane::LGWebOSMessages {

namespace {

QByteArray compact(const QJsonObject &object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

std::optional<QString> stringMember(const QJsonObject &object, const QString &key) {
    const QJsonValue value = object.value(key);
    // toString() gives an empty string for a missing member too, so the type check is what tells
    // absent from empty.
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<bool> boolMember(const QJsonObject &object, const QString &key) {
    const QJsonValue value = object.value(key);
    // Without this check a missing member would read as false, and an unknown mute state as "not
    // muted".
    if (!value.isBool())
        return std::nullopt;
    return value.toBool();
}

} // namespace

QByteArray registerMessage(const std::optional<QString> &clientKey) {
    // Permissions are requested with the registration, so a feature that needs another one must
    // add it here.
    const QJsonObject manifest{
        {QStringLiteral("manifestVersion"), 1},
        {QStringLiteral("appVersion"), QStringLiteral("1.0")},
        {QStringLiteral("permissions"),
         QJsonArray{QStringLiteral("CONTROL_AUDIO"), QStringLiteral("CONTROL_POWER"),
                    QStringLiteral("READ_POWER_STATE"), QStringLiteral("READ_INPUT_DEVICE_LIST"),
                    QStringLiteral("CONTROL_INPUT_TV"), QStringLiteral("CONTROL_INPUT_TEXT"),
                    QStringLiteral("CONTROL_MOUSE_AND_KEYBOARD"), QStringLiteral("LAUNCH"),
                    QStringLiteral("READ_RUNNING_APPS")}},
    };
    QJsonObject payload{
        {QStringLiteral("forcePairing"), false},
        {QStringLiteral("pairingType"), QStringLiteral("PROMPT")},
        {QStringLiteral("manifest"), manifest},
    };
    // With no key yet, the member is left out rather than sent as null.
    if (clientKey)
        payload.insert(QStringLiteral("client-key"), *clientKey);
    return compact(QJsonObject{
        {QStringLiteral("type"), QStringLiteral("register")},
        {QStringLiteral("id"), QLatin1String(registerID)},
        {QStringLiteral("payload"), payload},
    });
}

QByteArray requestMessage(const QString &id, const QString &uri, const std::optional<QJsonObject> &payload) {
    QJsonObject message{
        {QStringLiteral("type"), QStringLiteral("request")},
        {QStringLiteral("id"), id},
        {QStringLiteral("uri"), uri},
    };
    // None leaves the member out; an empty object is still sent as {}.
    if (payload)
        message.insert(QStringLiteral("payload"), *payload);
    return compact(message);
}

Reply parseReply(const QByteArray &bytes) {
    const QJsonDocument document = parseJSON(bytes);
    // An array can be valid JSON, but it has no members to read a reply from.
    if (!document.isObject())
        raise(URLError::cannotParseResponse);
    const QJsonObject object = document.object();
    // A missing type becomes empty text, while id and error stay none. A payload that is not an
    // object becomes an empty one, so later lookups simply find nothing.
    return Reply{
        stringMember(object, QStringLiteral("type")).value_or(QString()),
        stringMember(object, QStringLiteral("id")),
        object.value(QStringLiteral("payload")).toObject(),
        stringMember(object, QStringLiteral("error")),
    };
}

std::optional<qint64> jsonInteger(const QJsonValue &value) {
    // Up to this size a double holds every whole number exactly; beyond it neighbours merge, as
    // 2^53 + 1 rounds to 2^53.
    constexpr double exactLimit = 9007199254740992.0; // 2^53
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // 12.0 passes and gives 12, while 12.5 has a fraction and gives none. 1e300 is whole but over
    // the limit, which also keeps the cast below within the range of qint64.
    if (!std::isfinite(number) || std::trunc(number) != number || std::fabs(number) > exactLimit)
        return std::nullopt;
    return static_cast<qint64>(number);
}

std::optional<qint64> volumeLevel(const QJsonObject &payload) {
    // The level may stand at the top or inside "volumeStatus": {"volume": 12} and {"volumeStatus":
    // {"volume": 12}} both give 12. The test asks whether a number was found, so a volume of 0
    // counts.
    if (const auto level = jsonInteger(payload.value(QStringLiteral("volume"))))
        return level;
    return jsonInteger(payload.value(QStringLiteral("volumeStatus")).toObject().value(QStringLiteral("volume")));
}

std::optional<bool> muteState(const QJsonObject &payload) {
    // Tests for presence, not for true: {"muted": false, "mute": true} gives false, because the
    // first member found decides.
    if (const auto muted = boolMember(payload, QStringLiteral("muted")))
        return muted;
    if (const auto muted =
            boolMember(payload.value(QStringLiteral("volumeStatus")).toObject(), QStringLiteral("muteStatus")))
        return muted;
    return boolMember(payload, QStringLiteral("mute"));
}

} // namespace halvorane::LGWebOSMessages
