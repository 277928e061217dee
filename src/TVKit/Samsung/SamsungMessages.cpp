/*
 * Builds the JSON messages and addresses that drive a Samsung TV, and reads back its channel
 * events and the stored pairing. The key and text builders share one envelope, remoteMessage. A
 * token travels from parseSamsungEvent, which checks it, through the saved pairing into the query
 * of the next socket address. Malformed input is treated in two ways: a bad event throws, while a
 * bad stored record reads as no pairing.
 */
#include "TVKit/Samsung/SamsungMessages.h"

#include "Platform/JSONError.h"
#include "Platform/URLError.h"
#include "TVKit/PeerSecret.h"
#include "TVKit/TVSecrets.h"
#include "TVKit/TVURL.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace halvorane {

namespace {

// QJsonObject keeps its keys sorted, so compact output is the sorted compact JSON the TV expects.
QByteArray remoteMessage(const QJsonObject &params) {
    const QJsonObject message{{QStringLiteral("method"), QStringLiteral("ms.remote.control")},
                              {QStringLiteral("params"), params}};
    return QJsonDocument(message).toJson(QJsonDocument::Compact);
}

QString pairingAccount(const QString &tvID) { return QStringLiteral("samsung:") + tvID; }

// Everything but letters, digits and "-._~" is encoded, so the "+", "/" and "=" of Base64 become
// "%2B", "%2F" and "%3D". The result is ASCII and Latin-1 loses nothing.
QString queryValue(const QString &value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); }

} // namespace

QStringList samsungAnswerEvents() {
    return {QStringLiteral("ms.channel.connect"), QStringLiteral("ms.channel.unauthorized"),
            QStringLiteral("ms.channel.timeOut")};
}

QByteArray samsungKeyMessage(const QString &code) {
    return remoteMessage({{QStringLiteral("Cmd"), QStringLiteral("Click")},
                          {QStringLiteral("DataOfCmd"), code},
                          {QStringLiteral("Option"), QStringLiteral("false")},
                          {QStringLiteral("TypeOfRemote"), QStringLiteral("SendRemoteKey")}});
}

QByteArray samsungTextMessage(const QString &text) {
    // The payload sits in "Cmd" and "DataOfCmd" names its encoding: "hi" is sent as "aGk=".
    return remoteMessage({{QStringLiteral("Cmd"), QString::fromLatin1(text.toUtf8().toBase64())},
                          {QStringLiteral("DataOfCmd"), QStringLiteral("base64")},
                          {QStringLiteral("TypeOfRemote"), QStringLiteral("SendInputString")}});
}

QByteArray samsungTextEndMessage() {
    return remoteMessage({{QStringLiteral("TypeOfRemote"), QStringLiteral("SendInputEnd")}});
}

SamsungEvent parseSamsungEvent(const QByteArray &bytes) {
    const QJsonDocument document = parseJSON(bytes);
    const QJsonValue event = document.object().value(QStringLiteral("event"));
    if (!document.isObject() || !event.isString())
        raise(URLError::cannotParseResponse);
    // A missing "data", or one that is no object, reads as an empty object, so the event has no
    // token. A token that is not a string is likewise ignored.
    const QJsonValue token = document.object().value(QStringLiteral("data")).toObject().value(QStringLiteral("token"));
    SamsungEvent parsed{event.toString(), std::nullopt};
    if (token.isString()) {
        // The token goes into the keychain and into every later connection's address.
        if (!isUsablePeerSecret(token.toString()))
            raise(URLError::cannotParseResponse);
        parsed.token = token.toString();
    }
    return parsed;
}

std::optional<QUrl> samsungSocketURL(const QString &host, const QString &applicationName,
                                     const std::optional<QString> &token) {
    QUrl url = tvURL(QStringLiteral("wss"), host, 8002, QStringLiteral("/api/v2/channels/samsung.remote.control"));
    if (!url.isValid())
        return std::nullopt;
    // Encoded, so that no name or token can add, end or change a query item.
    QString query = QStringLiteral("name=") + queryValue(QString::fromLatin1(applicationName.toUtf8().toBase64()));
    if (token)
        query += QStringLiteral("&token=") + queryValue(*token);
    // The values are encoded already, so strict mode takes them as they are: the name "TV" is
    // "VFY=" in Base64 and ends up as "name=VFY%3D".
    url.setQuery(query, QUrl::StrictMode);
    return url;
}

std::optional<QUrl> samsungAppURL(TVApp app, const QString &host) {
    // Stays empty, and so invalid, for a value that matches no case; the check below then gives
    // none.
    QUrl url;
    switch (app) {
    case TVApp::netflix: url = tvURL(QStringLiteral("http"), host, 8080, QStringLiteral("/ws/apps/Netflix")); break;
    case TVApp::primeVideo:
        url = tvURL(QStringLiteral("http"), host, 8001, QStringLiteral("/api/v2/applications/3201512006785"));
        break;
    case TVApp::youTube:
        url = tvURL(QStringLiteral("http"), host, 8001, QStringLiteral("/api/v2/applications/111299001912"));
        break;
    }
    if (!url.isValid())
        return std::nullopt;
    return url;
}

std::optional<SamsungPairing> loadSamsungPairing(const QString &tvID) {
    const std::optional<QString> stored = loadTVSecret(pairingAccount(tvID));
    if (!stored)
        return std::nullopt;
    // Text that does not parse gives an empty object, which the certificate check below turns into
    // none.
    const QJsonObject object = QJsonDocument::fromJson(stored->toUtf8()).object();
    const QJsonValue certificate = object.value(QStringLiteral("certificate"));
    const QJsonValue token = object.value(QStringLiteral("token"));
    // A record without a token is valid, since handleAnswer saves one after a refusal. A token of
    // another type, null included, rejects the record.
    if (!certificate.isString() || !(token.isString() || token.isUndefined()))
        return std::nullopt;
    SamsungPairing pairing{std::nullopt, certificate.toString()};
    if (token.isString())
        pairing.token = token.toString();
    return pairing;
}

void saveSamsungPairing(const QString &tvID, const std::optional<QString> &token, const QString &certificate) {
    QJsonObject object{{QStringLiteral("certificate"), certificate}};
    // Without a token the key is left out rather than written as null, which loadSamsungPairing
    // would reject. The save replaces the whole record, so a token not passed here is forgotten.
    if (token)
        object.insert(QStringLiteral("token"), *token);
    saveTVSecret(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)), pairingAccount(tvID));
}

} // namespace halvorane
