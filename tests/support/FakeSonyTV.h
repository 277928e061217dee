#pragma once
// A Sony BRAVIA on loopback: JSON-RPC under "/sony/" and IRCC, over plain HTTP on port 80 and,
// with a certificate, HTTPS on port 443 (fixed ports: tests run in a network namespace of their
// own). Without a key only the open methods answer, and a wrong key opens none (HTTP 403, or an
// error array);
// the volume list names the headphones before the speaker; the IRCC path may be the upper-case one
// only. Every call is recorded; any method can be given a scripted reply.

#include "support/FakeHTTPServer.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

namespace halvorane::test {

class FakeSonyTV : public QObject {
    Q_OBJECT
public:
    // Plain HTTP only without a certificate; with one, HTTPS too (unless `httpsOnly`, then only it).
    explicit FakeSonyTV(const QString &host = QStringLiteral("127.0.0.1"), const TestCertificate *certificate = nullptr,
                        bool httpsOnly = false, QObject *parent = nullptr);

    struct Call {
        QString method;                // the JSON-RPC method, or "IRCC"
        QJsonValue params;             // the params array, or the IRCC code
        std::optional<QByteArray> psk; // the "X-Auth-PSK" header, none when absent
        bool secure = false;
        QByteArray path;
    };

    bool isListening() const;
    FakeHTTPServer *http() { return m_http.get(); }
    FakeHTTPServer *https() { return m_https.get(); }

    const QList<Call> &calls() const { return m_calls; }
    QStringList methods() const;
    void clear() { m_calls.clear(); }

    QString psk = QStringLiteral("0000");
    QString cid = QStringLiteral("E5E31A9F6C1C");
    QString model = QStringLiteral("KD-55X85J");
    // Whether "getSystemInformation" answers without the key.
    bool tellsWhoWithoutKey = true;
    // A wrong key gets HTTP 403 (else 200 with the error array [403, "Forbidden"]).
    bool refusesWithHTTPStatus = true;
    // "not power-on" to every call that needs the TV on.
    bool inStandby = false;
    // Only "/sony/IRCC" takes codes; "/sony/ircc" answers 404.
    bool upperCaseIRCCOnly = false;
    qint64 speakerVolume = 20;
    bool speakerMuted = false;
    QList<QPair<QString, QString>> applications{{"YouTube Kids", "com.sony.dtv.kids"},
                                                {"YouTube", "com.sony.dtv.youtube"},
                                                {"Netflix", "com.sony.dtv.netflix"}};
    // (port, connected) of the HDMI inputs.
    QList<QPair<int, bool>> inputs{{1, true}, {2, false}, {3, true}};
    // What "getPlayingContentInfo" reports; none: an application is shown (error 7).
    std::optional<QString> playing = QStringLiteral("extInput:hdmi?port=1");
    // The TV's own remote-key list.
    QList<QPair<QString, QString>> remoteCodes{{"Num5", "AAAAAQAAAAEAAAAEAw=="}, {"Return", "AAAAAgAAAJcAAAAjAw=="}};
    QStringList typedTexts;
    QStringList irccCodes;
    QString activeApp;

    // The next call of the method gets this reply instead.
    void scriptReply(const QString &method, FakeHTTPServer::Reply reply) { m_scripted.insert(method, reply); }
    // Every call of the method gets this reply until cleared with none.
    void setStandingReply(const QString &method, std::optional<FakeHTTPServer::Reply> reply);

    static FakeHTTPServer::Reply result(const QJsonArray &result);
    static FakeHTTPServer::Reply error(int code, const QString &message);

signals:
    void called(const QString &method);

private:
    FakeHTTPServer::Reply answer(const FakeHTTPServer::Request &request);
    FakeHTTPServer::Reply answerRPC(const QString &method, const QJsonArray &params, bool keyed, bool withoutKey);
    FakeHTTPServer::Reply answerIRCC(const FakeHTTPServer::Request &request, bool keyed);
    FakeHTTPServer::Reply refusal() const;

    std::unique_ptr<FakeHTTPServer> m_http;
    std::unique_ptr<FakeHTTPServer> m_https;
    QList<Call> m_calls;
    QMap<QString, FakeHTTPServer::Reply> m_scripted;
    QMap<QString, FakeHTTPServer::Reply> m_standing;
};

} // namespace halvorane::test
