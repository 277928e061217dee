/*
 * Builds the requests for a Sony TV, posts them, and turns the replies into plain values or typed
 * errors. A JSON call goes through rpcRequest, post and parseReply, after which a reader checks
 * the shape of the result array; a remote code is judged by its HTTP status alone. The link
 * decides the route of each request, and identify yields the link that the other operations take.
 * No state of the TV is kept here between calls, so the link and the key are passed in each time.
 */
#include "TVKit/Sony/SonyBravia.h"

#include "Platform/URLError.h"
#include "TVKit/NetworkLog.h"
#include "TVKit/PeerText.h"
#include "TVKit/PinnedHTTPS.h"
#include "TVKit/PortProbe.h"
#include "TVKit/Sony/SonyError.h"
#include "TVKit/TVHTTPSession.h"
#include "TVKit/TVURL.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace halvorane::SonyBravia {

using namespace std::chrono_literals;

namespace {

// Applies to each post, not to a whole operation: sendIRCC, which may post twice, gets 2 s for
// each.
constexpr std::chrono::milliseconds requestTimeout = 2s;
const QByteArray pskHeader = QByteArrayLiteral("X-Auth-PSK");

// How one request travels: HTTPS (pinned to a fingerprint, or accepting any certificate and
// recording it), or plain HTTP.
struct Route {
    QString host;
    bool https = false;
    // Read by post only when https is true.
    std::optional<QString> pinned;
};

// Both values come from the same optional, so a link never gives HTTPS without a pin; only
// anyCertificate does that.
Route routeOf(const Link &link) { return Route{link.host, link.fingerprint.has_value(), link.fingerprint}; }

// Used by identify alone, before a fingerprint is known. The request sent this way is built
// without a key, so the key never travels over an unpinned HTTPS connection.
Route anyCertificate(const QString &host) { return Route{host, true, std::nullopt}; }

// The service "system" becomes the path "/sony/system". The URL can come out invalid for an
// unusable host, so callers check isValid() before they send.
QUrl serviceURL(const Route &route, const QString &path) {
    return route.https ? tvURL(QStringLiteral("https"), route.host, 443, QStringLiteral("/sony/") + path)
                       : tvURL(QStringLiteral("http"), route.host, 80, QStringLiteral("/sony/") + path);
}

// A key that would change what the request says (a line break in a header) is never sent. An empty
// key is sent as an empty header (a null value would drop the header).
QByteArray pskValue(const QString &psk) {
    // Raises the same error as a 401 or 403 from the TV, but before anything is sent.
    if (std::any_of(psk.cbegin(), psk.cend(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; }))
        raise(SonyError::keyRefused);
    const QByteArray value = psk.toUtf8();
    return value.isNull() ? QByteArray("", 0) : value;
}

// An absent key leaves the header out, while an empty one still sends it. The URL is checked
// before the key, so an unusable host is reported as badURL even when the key would be refused
// too.
Request rpcRequest(const Route &route, const QString &service, const QString &method, const QJsonArray &params,
                   const std::optional<QString> &psk) {
    const QUrl url = serviceURL(route, service);
    if (!url.isValid())
        raise(URLError::badURL);
    QNetworkRequest request(url);
    if (psk)
        request.setRawHeader(pskHeader, pskValue(*psk));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    return Request{request, rpcBody(method, params)};
}

struct Answer {
    QByteArray data;
    // post also falls back to 200 when a plain HTTP reply carries no status, so that such a reply
    // is not taken for a failure on that ground.
    int status = 200;
    std::optional<QString> fingerprint;
};

// Sets only the error and leaves the size limit at its default. An overlong reply then reaches the
// caller as the same SonyError as one of the wrong shape.
HTTPBodyLimit replyLimit() {
    HTTPBodyLimit limit;
    limit.tooLarge = std::make_exception_ptr(TypedError<SonyError>(SonyError::unexpectedReply));
    return limit;
}

// The parameters are taken by value because the coroutine suspends at co_await, and a reference
// could outlive the caller's object by then.
QCoro::Task<Answer> post(Route route, Request request) {
    if (route.https) {
        const PinnedHTTPS::Reply reply = co_await PinnedHTTPS::request(
            request.request, QByteArrayLiteral("POST"), request.body, route.pinned, requestTimeout, replyLimit());
        co_return Answer{reply.data, reply.status, reply.fingerprint};
    }
    const TVHTTPSession::Reply reply = co_await TVHTTPSession::shared().send(
        request.request, QByteArrayLiteral("POST"), request.body, requestTimeout, replyLimit());
    co_return Answer{reply.body, reply.status.value_or(200), std::nullopt};
}

// The common path of the JSON operations. The request is complete before post starts, so an
// unusable URL or key fails without traffic.
QCoro::Task<QJsonArray> call(Link link, QString service, QString method, QJsonArray params,
                             std::optional<QString> psk) {
    const Answer answer = co_await post(routeOf(link), rpcRequest(routeOf(link), service, method, params, psk));
    co_return parseReply(answer.data, answer.status);
}

// JSON numbers are read as doubles: 12 and 12.0 pass, 12.5 doesn't. The bound lies below 2^53
// (about 9e15), up to which a double holds whole numbers exactly, so the later casts to qint64
// neither round nor overflow.
bool isInteger(const QJsonValue &value) {
    return value.isDouble() && std::trunc(value.toDouble()) == value.toDouble() && std::abs(value.toDouble()) < 1e15;
}

// The strict counterpart of listAt: a missing element or one of another type is an error. Members
// absent from the returned object still read as undefined, so each reader has to check those it
// needs.
QJsonObject objectAt(const QJsonArray &result, qsizetype index) {
    if (index >= result.size() || !result.at(index).isObject())
        raise(SonyError::unexpectedReply);
    return result.at(index).toObject();
}

// Element `index` as a list, empty when it is missing or not one.
QJsonArray listAt(const QJsonArray &result, qsizetype index) {
    return index < result.size() ? result.at(index).toArray() : QJsonArray();
}

// Only the version is required; a missing model name becomes an empty string. In identify, a reply
// that fails here over HTTPS leads to the attempt over HTTP.
InterfaceInformation readInterfaceInformation(const QJsonArray &result) {
    const QJsonObject info = objectAt(result, 0);
    if (!info.value(QStringLiteral("interfaceVersion")).isString())
        raise(SonyError::unexpectedReply);
    return InterfaceInformation{info.value(QStringLiteral("modelName")).toString(),
                                info.value(QStringLiteral("interfaceVersion")).toString()};
}

SystemInformation readSystemInformation(const QJsonArray &result) {
    const QJsonObject info = objectAt(result, 0);
    SystemInformation system;
    // The first non-empty member wins, so the order decides the TV's identifier. With an empty
    // "cid" and "serial" set to "S1", the result is "S1" and "macAddr" is not looked at. Changing
    // the order could give the same TV another identifier.
    for (const char *name : {"cid", "serial", "macAddr"}) {
        const QString value = info.value(QLatin1String(name)).toString();
        if (!value.isEmpty()) {
            system.identifier = value;
            break;
        }
    }
    if (system.identifier.isEmpty())
        raise(SonyError::unexpectedReply);
    system.model = info.value(QStringLiteral("model")).toString();
    return system;
}

VolumeInformation readVolumeInformation(const QJsonArray &result) {
    if (result.isEmpty() || !result.at(0).isArray() || result.at(0).toArray().isEmpty())
        raise(SonyError::unexpectedReply);
    const QJsonArray targets = result.at(0).toArray();
    // The first target is the fallback when none is called "speaker". Headphones at 10 followed by
    // a speaker at 25 give 25; headphones alone give 10. A chosen entry that is not an object
    // fails the checks below.
    QJsonValue chosen = targets.first();
    for (const QJsonValue &target : targets)
        if (target.toObject().value(QStringLiteral("target")) == QStringLiteral("speaker")) {
            chosen = target;
            break;
        }
    const QJsonValue volume = chosen.toObject().value(QStringLiteral("volume"));
    const QJsonValue mute = chosen.toObject().value(QStringLiteral("mute"));
    if (!isInteger(volume) || !mute.isBool())
        raise(SonyError::unexpectedReply);
    return VolumeInformation{static_cast<qint64>(volume.toDouble()), mute.toBool()};
}

// The list of codes is the second element; the first is ignored. Malformed entries are skipped,
// and a name listed twice keeps its last code. It is an error only when no usable entry remains.
QMap<QString, QString> readRemoteControllerInfo(const QJsonArray &result) {
    if (result.size() < 2 || !result.at(1).isArray())
        raise(SonyError::unexpectedReply);
    QMap<QString, QString> codes;
    for (const QJsonValue &entry : result.at(1).toArray()) {
        const QJsonValue name = entry.toObject().value(QStringLiteral("name"));
        const QJsonValue value = entry.toObject().value(QStringLiteral("value"));
        if (name.isString() && value.isString())
            codes.insert(name.toString(), value.toString());
    }
    if (codes.isEmpty())
        raise(SonyError::unexpectedReply);
    return codes;
}

// Keeps the TV's order, which matters to findApp's choice of the first match. Entries without a
// string title and URI are skipped, and an empty list is a valid result.
QList<App> readApplicationList(const QJsonArray &result) {
    QList<App> apps;
    for (const QJsonValue &entry : listAt(result, 0)) {
        const QJsonValue title = entry.toObject().value(QStringLiteral("title"));
        const QJsonValue uri = entry.toObject().value(QStringLiteral("uri"));
        if (title.isString() && uri.isString())
            apps.append(App{title.toString(), uri.toString()});
    }
    return apps;
}

// "extInput:hdmi?port=3" is HDMI port 3; the port is the decimal after the last "=" (0 without one).
QList<HDMIInput> readExternalInputs(const QJsonArray &result) {
    QList<HDMIInput> inputs;
    for (const QJsonValue &entry : listAt(result, 0)) {
        const QJsonValue uri = entry.toObject().value(QStringLiteral("uri"));
        if (!uri.isString() || !uri.toString().startsWith(QLatin1String("extInput:hdmi")))
            continue;
        // "extInput:hdmi?port=3" splits into "extInput:hdmi?port" and "3". Without "=", or with
        // nothing after it, the last piece is text that toInt rejects, which leaves port 0.
        const QStringList pieces = uri.toString().split(u'=', Qt::SkipEmptyParts);
        bool decimal = false;
        int port = pieces.isEmpty() ? 0 : pieces.last().toInt(&decimal, 10);
        // toInt would accept a sign, so "+3" and "-3" are ruled out here.
        if (!decimal || pieces.last().startsWith(u'+') || pieces.last().startsWith(u'-'))
            port = 0;
        const bool connected = entry.toObject().value(QStringLiteral("connection")).toBool(false);
        inputs.append(HDMIInput{uri.toString(), uri.toString(), port, connected});
    }
    return inputs;
}

// For example, "status" and true give [{"status":true}], the one-object parameter list that
// several of the calls use.
QJsonArray oneObject(const char *key, const QJsonValue &value) {
    return QJsonArray{QJsonObject{{QLatin1String(key), value}}};
}

// Addresses the target that readVolumeInformation prefers, so a written level can be read back.
// The level goes out as a string, not a number, and is clamped first: 130 becomes "100" and -5
// becomes "0".
QJsonArray volumeParams(qint64 level) {
    return QJsonArray{QJsonObject{{QStringLiteral("target"), QStringLiteral("speaker")},
                                  {QStringLiteral("volume"), QString::number(std::clamp<qint64>(level, 0, 100))}}};
}

QList<quint16> securePort() { return {443}; }

} // namespace

QByteArray rpcBody(const QString &method, const QJsonArray &params) {
    // The id can stay constant because each call has an HTTP exchange of its own, and parseReply
    // doesn't compare ids.
    const QJsonObject object{{QStringLiteral("id"), 1},
                             {QStringLiteral("method"), method},
                             {QStringLiteral("params"), params},
                             {QStringLiteral("version"), QStringLiteral("1.0")}};
    // Qt writes the members sorted by key and compact; "/" only ever stands inside strings.
    return QJsonDocument(object).toJson(QJsonDocument::Compact).replace("/", "\\/");
}

// The order of the checks matters. A 401 or 403 is settled before parsing, since its body need not
// be JSON. The error member comes before the success check, so the TV's own code is reported
// whatever the other HTTP status.
QJsonArray parseReply(const QByteArray &data, int status) {
    if (status == 401 || status == 403)
        raise(SonyError::keyRefused);
    const QJsonDocument document = QJsonDocument::fromJson(data);
    if (!document.isObject())
        raise(SonyError::unexpectedReply);
    const QJsonObject reply = document.object();
    const QJsonArray error = reply.value(QStringLiteral("error")).toArray();
    // An error member that is not an array, is empty or doesn't start with a whole number is
    // passed over, and the reply is then judged by its status and result.
    if (!error.isEmpty() && isInteger(error.first())) {
        const auto code = static_cast<qint64>(error.first().toDouble());
        // Looks for this exact text in any element, and before the code is examined: [7,"not
        // power-on"] raises turnedOff, while [7,"other"] ends as failed with a detail starting
        // with "7 ".
        if (error.contains(QStringLiteral("not power-on")))
            raise(SonyError::turnedOff);
        if (code == 401 || code == 403)
            raise(SonyError::keyRefused);
        if (code == 40005)
            raise(SonyError::screenOff);
        const QString message = error.size() > 1 ? error.at(1).toString() : QString();
        raise(SonyError::failed, QString::number(code) + u' ' + peerText(message));
    }
    // Both conditions are needed: a result array under a status of 500 still counts as unexpected.
    if (status >= 200 && status <= 299 && reply.value(QStringLiteral("result")).isArray())
        return reply.value(QStringLiteral("result")).toArray();
    raise(SonyError::unexpectedReply);
}

QByteArray irccBody(const QString &code) {
    return (QStringLiteral("<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                           "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>"
                           "<u:X_SendIRCC xmlns:u=\"urn:schemas-sony-com:service:IRCC:1\"><IRCCCode>") +
            code.toHtmlEscaped() + QStringLiteral("</IRCCCode></u:X_SendIRCC></s:Body></s:Envelope>"))
        .toUtf8();
}

Request irccRequest(const QString &code, const QString &path, const Link &link, const QString &psk) {
    const QUrl url = serviceURL(routeOf(link), path);
    if (!url.isValid())
        raise(URLError::badURL);
    QNetworkRequest request(url);
    request.setRawHeader(pskHeader, pskValue(psk));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/xml; charset=UTF-8"));
    // The quotes are part of the header's value. It names the same service and action as the body,
    // so the two have to change together.
    request.setRawHeader(QByteArrayLiteral("SOAPACTION"),
                         QByteArrayLiteral("\"urn:schemas-sony-com:service:IRCC:1#X_SendIRCC\""));
    return Request{request, irccBody(code)};
}

// The titles are collected one for one from the apps, so that the index found among them also fits
// the app list. Leaving out a title here would select the wrong app.
std::optional<App> findApp(TVApp app, const QList<App> &apps) {
    QStringList titles;
    for (const App &candidate : apps)
        titles.append(candidate.title);
    const auto found = TVAppInfo::findAppName(app, titles);
    return found ? std::optional(apps[*found]) : std::nullopt;
}

QCoro::Task<Identification> identify(QString host) {
    // When port 443 is closed, the HTTPS attempt is skipped and the TV is asked over HTTP straight
    // away.
    const QList<quint16> open = co_await PortProbe::openPorts(host, securePort());
    if (!open.isEmpty()) {
        std::optional<Identification> secure;
        QString failure;
        // An Error of any kind, be it network, status or reply shape, leads to plain HTTP. C++
        // allows no co_await inside a catch handler, so the handler only keeps the message and the
        // second attempt follows after it.
        try {
            const Route route = anyCertificate(host);
            const Answer answer =
                co_await post(route, rpcRequest(route, QStringLiteral("system"),
                                                QStringLiteral("getInterfaceInformation"), QJsonArray(), std::nullopt));
            const InterfaceInformation info = readInterfaceInformation(parseReply(answer.data, answer.status));
            // The fingerprint just seen goes into the link, which pins the later calls to this
            // certificate.
            secure = Identification{Link{host, answer.fingerprint}, info.modelName, info.interfaceVersion};
        } catch (const Error &error) {
            failure = error.message();
        }
        if (secure)
            co_return *secure;
        networkLog().info(QStringLiteral("Sony: HTTPS didn't answer at ") + host + QStringLiteral(": ") + failure);
    }
    const Link plain{host, std::nullopt};
    // A failure here goes to the caller; the earlier HTTPS failure appears only in the log.
    const InterfaceInformation info = co_await interfaceInformation(plain);
    co_return Identification{plain, info.modelName, info.interfaceVersion};
}

QCoro::Task<InterfaceInformation> interfaceInformation(Link link) {
    if (!link.fingerprint) {
        // Checked before the probe, so that a host that can't form a URL is reported as badURL and
        // not as a closed port.
        if (!serviceURL(routeOf(link), QStringLiteral("system")).isValid())
            raise(URLError::badURL);
        co_await PortProbe::requireOpenPort(link.host, 80);
    }
    co_return readInterfaceInformation(co_await call(
        link, QStringLiteral("system"), QStringLiteral("getInterfaceInformation"), QJsonArray(), std::nullopt));
}

QCoro::Task<SystemInformation> systemInformation(Link link, std::optional<QString> psk) {
    co_return readSystemInformation(
        co_await call(link, QStringLiteral("system"), QStringLiteral("getSystemInformation"), QJsonArray(), psk));
}

QCoro::Task<VolumeInformation> volumeInformation(Link link, std::optional<QString> psk) {
    co_return readVolumeInformation(
        co_await call(link, QStringLiteral("audio"), QStringLiteral("getVolumeInformation"), QJsonArray(), psk));
}

// The reply's content is dropped, but awaiting the call still passes on a refusal or an error from
// the TV. The other setters work the same way.
QCoro::Task<> setAudioVolume(Link link, QString psk, qint64 level) {
    co_await call(link, QStringLiteral("audio"), QStringLiteral("setAudioVolume"), volumeParams(level), psk);
}

QCoro::Task<> setAudioMute(Link link, QString psk, bool muted) {
    co_await call(link, QStringLiteral("audio"), QStringLiteral("setAudioMute"), oneObject("status", muted), psk);
}

QCoro::Task<QMap<QString, QString>> remoteControllerInfo(Link link, QString psk) {
    co_return readRemoteControllerInfo(
        co_await call(link, QStringLiteral("system"), QStringLiteral("getRemoteControllerInfo"), QJsonArray(), psk));
}

QCoro::Task<QList<App>> applicationList(Link link, QString psk) {
    co_return readApplicationList(
        co_await call(link, QStringLiteral("appControl"), QStringLiteral("getApplicationList"), QJsonArray(), psk));
}

QCoro::Task<> setActiveApp(Link link, QString psk, QString uri) {
    co_await call(link, QStringLiteral("appControl"), QStringLiteral("setActiveApp"), oneObject("uri", uri), psk);
}

QCoro::Task<> setTextForm(Link link, QString psk, QString text) {
    // This method takes the bare string as its parameter, as in ["hello"], not an object.
    QJsonArray params;
    params.append(text);
    co_await call(link, QStringLiteral("appControl"), QStringLiteral("setTextForm"), params, psk);
}

QCoro::Task<QList<HDMIInput>> externalInputs(Link link, QString psk) {
    co_return readExternalInputs(co_await call(link, QStringLiteral("avContent"),
                                               QStringLiteral("getCurrentExternalInputsStatus"), QJsonArray(), psk));
}

QCoro::Task<std::optional<QString>> playingContentURI(Link link, QString psk) {
    std::optional<QString> uri;
    // Errors from the request, the parsing and objectAt all end as no value. A URI that is an
    // empty string is still returned as a value.
    try {
        const QJsonArray result = co_await call(link, QStringLiteral("avContent"),
                                                QStringLiteral("getPlayingContentInfo"), QJsonArray(), psk);
        const QJsonValue value = objectAt(result, 0).value(QStringLiteral("uri"));
        if (value.isString())
            uri = value.toString();
    } catch (const Error &) {
    }
    co_return uri;
}

QCoro::Task<> setPlayContent(Link link, QString psk, QString uri) {
    co_await call(link, QStringLiteral("avContent"), QStringLiteral("setPlayContent"), oneObject("uri", uri), psk);
}

QCoro::Task<> sendIRCC(Link link, QString psk, QString code) {
    Answer answer = co_await post(routeOf(link), irccRequest(code, QStringLiteral("ircc"), link, psk));
    // The second path is tried only after a 404, so a key that the first path accepted isn't sent
    // twice. The checks below then apply to whichever answer came last.
    if (answer.status == 404)
        answer = co_await post(routeOf(link), irccRequest(code, QStringLiteral("IRCC"), link, psk));
    if (answer.status == 401 || answer.status == 403)
        raise(SonyError::keyRefused);
    if (answer.status < 200 || answer.status > 299)
        raise(SonyError::failed, QString::number(answer.status) + QStringLiteral(" for the remote key"));
}

} // namespace halvorane::SonyBravia
