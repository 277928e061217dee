/*
 * Plays a TV's control interface over HTTP, with one handler shared by a plain server and a TLS
 * one. Each POST under "/sony/" is recorded before it is judged, so refused calls show up as well.
 * Remote-control codes take a path of their own; other calls are JSON, answered by a scripted
 * reply, else a standing one, else from the public fields. Methods that set something change those
 * same fields, so a later query sees the result.
 */
#include "support/FakeSonyTV.h"

#include <QJsonDocument>
#include <QRegularExpression>

namespace halvorane::test {

namespace {

// Methods a TV answers without the key.
const QStringList openMethods{"getInterfaceInformation", "getVolumeInformation", "getRemoteControllerInfo"};
// Methods a TV in standby still answers.
const QStringList standbyMethods{"getInterfaceInformation", "getSystemInformation", "getRemoteControllerInfo"};

QJsonObject object(std::initializer_list<QPair<QString, QJsonValue>> members) {
    QJsonObject result;
    for (const auto &[key, value] : members)
        result.insert(key, value);
    return result;
}

} // namespace

FakeSonyTV::FakeSonyTV(const QString &host, const TestCertificate *certificate, bool httpsOnly, QObject *parent)
    : QObject(parent) {
    const auto handler = [this](const FakeHTTPServer::Request &request) { return answer(request); };
    // With httpsOnly set and no certificate, neither server is created.
    if (!httpsOnly) {
        m_http = std::make_unique<FakeHTTPServer>(QHostAddress(host), 80, nullptr);
        m_http->setHandler(handler);
    }
    if (certificate) {
        m_https = std::make_unique<FakeHTTPServer>(QHostAddress(host), 443, certificate);
        m_https->setHandler(handler);
    }
}

bool FakeSonyTV::isListening() const {
    // A server that was not created does not count against the answer; with no certificate it
    // depends on port 80 alone.
    return (!m_http || m_http->isListening()) && (!m_https || m_https->isListening());
}

QStringList FakeSonyTV::methods() const {
    QStringList names;
    for (const Call &call : m_calls)
        names.append(call.method);
    return names;
}

void FakeSonyTV::setStandingReply(const QString &method, std::optional<FakeHTTPServer::Reply> reply) {
    if (reply)
        m_standing.insert(method, *reply);
    else
        m_standing.remove(method);
}

FakeHTTPServer::Reply FakeSonyTV::result(const QJsonArray &result) {
    // The id is fixed at 1 and does not echo the request's.
    const QJsonObject reply{{"result", result}, {"id", 1}};
    return FakeHTTPServer::Reply{200, QJsonDocument(reply).toJson(QJsonDocument::Compact), "application/json"};
}

FakeHTTPServer::Reply FakeSonyTV::error(int code, const QString &message) {
    // Errors travel under HTTP status 200, so a client has to read the body: error(7, "not
    // power-on") sends {"error":[7,"not power-on"],"id":1}.
    const QJsonObject reply{{"error", QJsonArray{code, message}}, {"id", 1}};
    return FakeHTTPServer::Reply{200, QJsonDocument(reply).toJson(QJsonDocument::Compact), "application/json"};
}

FakeHTTPServer::Reply FakeSonyTV::refusal() const {
    if (refusesWithHTTPStatus)
        return FakeHTTPServer::Reply{403, {}, "application/json"};
    return error(403, "Forbidden");
}

FakeHTTPServer::Reply FakeSonyTV::answer(const FakeHTTPServer::Request &request) {
    // A missing header stays nullopt, which equals no key, so keyed is then false. Keeping it
    // apart from a wrong key matters in answerRPC.
    const std::optional<QByteArray> key =
        request.headers.contains("x-auth-psk") ? std::optional(request.headers.value("x-auth-psk")) : std::nullopt;
    // No key opens only the open methods; a wrong one opens nothing.
    const bool keyed = key == psk.toUtf8();
    const QString path = QString::fromUtf8(request.path);
    if (request.method != "POST" || !path.startsWith(u"/sony/"))
        return FakeHTTPServer::Reply{404, {}};
    if (path == u"/sony/ircc" || path == u"/sony/IRCC") {
        static const QRegularExpression code("<IRCCCode>(.*)</IRCCCode>");
        // A body without the element yields an empty code, and the call is recorded all the same.
        const QString sent = code.match(QString::fromUtf8(request.body)).captured(1);
        m_calls.append(Call{"IRCC", sent, key, request.secure, request.path});
        emit called("IRCC");
        return answerIRCC(request, keyed);
    }
    const bool withoutKey = !key;
    // A body that is not a JSON object becomes an empty one, so the call is recorded with an empty
    // method name.
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    const QString method = body.value("method").toString();
    m_calls.append(Call{method, body.value("params"), key, request.secure, request.path});
    emit called(method);
    if (const auto scripted = m_scripted.constFind(method); scripted != m_scripted.cend()) {
        // Copied before the removal, which invalidates the iterator. A scripted reply serves once
        // and skips the key and standby checks; a standing reply skips them too, but stays.
        const FakeHTTPServer::Reply reply = *scripted;
        m_scripted.remove(method);
        return reply;
    }
    if (const auto standing = m_standing.constFind(method); standing != m_standing.cend())
        return *standing;
    return answerRPC(method, body.value("params").toArray(), keyed, withoutKey);
}

FakeHTTPServer::Reply FakeSonyTV::answerIRCC(const FakeHTTPServer::Request &request, bool keyed) {
    if (upperCaseIRCCOnly && request.path == "/sony/ircc")
        return FakeHTTPServer::Reply{404, {}};
    if (!keyed)
        return FakeHTTPServer::Reply{403, {}};
    if (request.headers.value("soapaction") != "\"urn:schemas-sony-com:service:IRCC:1#X_SendIRCC\"")
        return FakeHTTPServer::Reply{500, {}};
    // Reads the code from the call that answer has just appended, so recording has to come first.
    // Only codes that passed the path, key and header checks get here, while the list of calls
    // holds them all.
    irccCodes.append(m_calls.last().params.toString());
    return FakeHTTPServer::Reply{200, "<?xml version=\"1.0\"?><s:Envelope/>"};
}

FakeHTTPServer::Reply FakeSonyTV::answerRPC(const QString &method, const QJsonArray &params, bool keyed,
                                            bool withoutKey) {
    const bool open = openMethods.contains(method) || (method == "getSystemInformation" && tellsWhoWithoutKey);
    // getInterfaceInformation is answered even with a wrong key. The other open methods need the
    // right key or no header at all: getVolumeInformation with a wrong key is refused.
    if (!keyed && !(open && withoutKey) && method != "getInterfaceInformation")
        return refusal();
    // Comes after the key check, so a refused caller does not learn of the standby.
    // getVolumeInformation is open without a key but still fails here.
    if (inStandby && !standbyMethods.contains(method))
        return error(7, "not power-on");
    const QJsonObject first = params.at(0).toObject();
    if (method == "getInterfaceInformation")
        return result({object({{"productCategory", "tv"},
                               {"productName", "BRAVIA"},
                               {"modelName", model},
                               {"serverName", ""},
                               {"interfaceVersion", "6.0.0"}})});
    if (method == "getSystemInformation")
        return result({object({{"product", "TV"},
                               {"model", model},
                               {"serial", "7000123"},
                               {"macAddr", "10:4f:a8:00:00:01"},
                               {"name", "BRAVIA"},
                               {"cid", cid}})});
    // Streaming into an empty array keeps the list nested one level down, where braces around a
    // single QJsonArray may simply copy it. The headphone comes first, so a client has to pick the
    // speaker by its target and not by position.
    if (method == "getVolumeInformation")
        return result(
            QJsonArray() << QJsonArray{
                object({{"target", "headphone"}, {"volume", 7}, {"mute", false}, {"maxVolume", 100}, {"minVolume", 0}}),
                object({{"target", "speaker"},
                        {"volume", speakerVolume},
                        {"mute", speakerMuted},
                        {"maxVolume", 100},
                        {"minVolume", 0}})});
    if (method == "setAudioVolume") {
        // The volume is expected as a string: "25" sets 25, while a JSON number reads as an empty
        // string and sets 0. The target is ignored and the range is not checked.
        speakerVolume = first.value("volume").toString().toLongLong();
        return result({0});
    }
    if (method == "setAudioMute") {
        speakerMuted = first.value("status").toBool();
        return result({0});
    }
    if (method == "getRemoteControllerInfo") {
        QJsonArray codes;
        for (const auto &[name, value] : remoteCodes)
            codes.append(object({{"name", name}, {"value", value}}));
        // The result has two elements, and the codes are in the second.
        return result({object({{"bundled", true}, {"type", "IR_REMOTE_BUNDLE_TYPE_AEP_N"}}), codes});
    }
    if (method == "getApplicationList") {
        QJsonArray list;
        for (const auto &[title, uri] : applications)
            list.append(object({{"title", title}, {"uri", uri}, {"icon", ""}}));
        return result(QJsonArray() << list);
    }
    if (method == "setActiveApp") {
        activeApp = first.value("uri").toString();
        // Opening an app leaves the input that was playing, so getPlayingContentInfo answers error
        // 7 until setPlayContent is called.
        playing.reset();
        return result({});
    }
    if (method == "setTextForm") {
        // The first parameter is the text itself here, not an object.
        typedTexts.append(params.at(0).toString());
        return result({});
    }
    if (method == "getCurrentExternalInputsStatus") {
        QJsonArray list;
        // Port 1 gives "extInput:hdmi?port=1" and the title "HDMI 1".
        for (const auto &[port, connected] : inputs)
            list.append(object({{"uri", QString("extInput:hdmi?port=%1").arg(port)},
                                {"title", QString("HDMI %1").arg(port)},
                                {"connection", connected},
                                {"icon", "meta:hdmi"}}));
        // Added whatever the inputs are, so a client has to tell a CEC device from a plain HDMI
        // port by its URI.
        list.append(object({{"uri", "extInput:cec?type=player&port=2"}, {"title", "Player"}, {"connection", true}}));
        return result(QJsonArray() << list);
    }
    if (method == "getPlayingContentInfo") {
        if (!playing)
            return error(7, "Illegal State");
        return result({object({{"uri", *playing}, {"source", "extInput:hdmi"}})});
    }
    if (method == "setPlayContent") {
        playing = first.value("uri").toString();
        return result({});
    }
    // Reached only after the key and standby checks, so an unknown method without a key is refused
    // instead.
    return error(12, "No Such Method");
}

} // namespace halvorane::test
