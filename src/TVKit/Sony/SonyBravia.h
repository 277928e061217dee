#pragma once
// Sony BRAVIA IP control: JSON-RPC calls posted to "/sony/" + a service with the pre-shared key in
// "X-Auth-PSK", and IRCC remote codes posted as SOAP. A TV is reached over HTTPS on port 443 pinned
// to its certificate when one is known (a pinned TV is never asked over plain HTTP), else over
// plain HTTP on port 80, which older sets alone speak. Plain values and stateless operations.

#include "TVKit/HDMIInput.h"
#include "TVKit/TVRemoteKey.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonArray>
#include <QList>
#include <QMap>
#include <QNetworkRequest>
#include <QString>
#include <optional>

namespace halvorane::SonyBravia {

struct Link {
    QString host;                       // as found (name or IP literal)
    std::optional<QString> fingerprint; // "sha256:…"; present: HTTPS on 443, pinned

    bool operator==(const Link &) const = default;
};

struct App {
    QString title;
    QString uri;

    bool operator==(const App &) const = default;
};

struct Identification {
    Link link; // with a fingerprint only when HTTPS answered
    QString modelName;
    QString interfaceVersion;
};

struct InterfaceInformation {
    QString modelName;
    QString interfaceVersion;
};

struct SystemInformation {
    QString identifier; // the first non-empty of "cid", "serial" and "macAddr"
    QString model;
};

struct VolumeInformation {
    qint64 volume = 0;
    bool mute = false;
};

// A request ready to be posted.
struct Request {
    QNetworkRequest request;
    QByteArray body;
};

// {"id":1,"method":…,"params":…,"version":"1.0"}, compact, with "/" written as "\/".
QByteArray rpcBody(const QString &method, const QJsonArray &params);
// The "result" array of a JSON-RPC reply; throws `SonyError` for refusals, TV errors and replies
// of another shape.
QJsonArray parseReply(const QByteArray &data, int status);
// The SOAP envelope that carries one IRCC code (XML-escaped).
QByteArray irccBody(const QString &code);
// The IRCC request to base + "/sony/" + path; throws `URLError::badURL` when no URL can be formed.
Request irccRequest(const QString &code, const QString &path, const Link &link, const QString &psk);
// The first app whose lower-cased title is the app's name, else the first whose title contains it.
std::optional<App> findApp(TVApp app, const QList<App> &apps);

// Interface information over HTTPS on 443 (any certificate, its fingerprint kept), else HTTP on 80.
QCoro::Task<Identification> identify(QString host);
// Without a fingerprint, port 80 must be open first.
QCoro::Task<InterfaceInformation> interfaceInformation(Link link);
// The key header only when a key is given.
QCoro::Task<SystemInformation> systemInformation(Link link, std::optional<QString> psk);
QCoro::Task<VolumeInformation> volumeInformation(Link link, std::optional<QString> psk);
QCoro::Task<> setAudioVolume(Link link, QString psk, qint64 level);
QCoro::Task<> setAudioMute(Link link, QString psk, bool muted);
// IRCC code names and their codes, as the TV lists them.
QCoro::Task<QMap<QString, QString>> remoteControllerInfo(Link link, QString psk);
QCoro::Task<QList<App>> applicationList(Link link, QString psk);
QCoro::Task<> setActiveApp(Link link, QString psk, QString uri);
QCoro::Task<> setTextForm(Link link, QString psk, QString text);
QCoro::Task<QList<HDMIInput>> externalInputs(Link link, QString psk);
// What the TV shows now; none on any failure.
QCoro::Task<std::optional<QString>> playingContentURI(Link link, QString psk);
QCoro::Task<> setPlayContent(Link link, QString psk, QString uri);
// Tries the path "ircc", and "IRCC" once after a 404.
QCoro::Task<> sendIRCC(Link link, QString psk, QString code);

} // namespace halvorane::SonyBravia
