#pragma once
// What the Samsung remote says and reads: the channel messages (compact JSON with sorted keys), the
// TV's channel events, the socket address with the application's name and token, the app
// addresses, and the pairing record kept in the keychain under "samsung:" + the TV's udn.

#include "TVKit/TVRemoteKey.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace halvorane {

// The channel events that end the wait for the TV's answer.
QStringList samsungAnswerEvents();

QByteArray samsungKeyMessage(const QString &code);
// The text's UTF-8 bytes in Base64.
QByteArray samsungTextMessage(const QString &text);
QByteArray samsungTextEndMessage();

struct SamsungEvent {
    QString event;
    std::optional<QString> token; // "data"."token"
};
// Throws the JSON reader's error for bytes that are not JSON, `URLError::cannotParseResponse` for
// JSON that is no object or has no string "event".
SamsungEvent parseSamsungEvent(const QByteArray &bytes);

// wss://host:8002/api/v2/channels/samsung.remote.control?name=<Base64 name>[&token=<token>], the
// values percent-encoded; none for a host that is no IP literal or DNS name.
std::optional<QUrl> samsungSocketURL(const QString &host, const QString &applicationName,
                                     const std::optional<QString> &token);
// Netflix on port 8080, the other apps on port 8001.
std::optional<QUrl> samsungAppURL(TVApp app, const QString &host);

struct SamsungPairing {
    std::optional<QString> token;
    QString certificate; // the "sha256:" fingerprint the TV presented

    bool operator==(const SamsungPairing &) const = default;
};
// The record stored for the TV; none when there is none or it does not decode.
std::optional<SamsungPairing> loadSamsungPairing(const QString &tvID);
// Replaces the stored record; a failure is only logged (by the keychain store).
void saveSamsungPairing(const QString &tvID, const std::optional<QString> &token, const QString &certificate);

} // namespace halvorane
