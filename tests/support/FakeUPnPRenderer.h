#pragma once
// A UPnP renderer on loopback, on the fake HTTP server: it serves a device description and
// answers the four RenderingControl actions from its own volume and mute state, with a settable
// delay and scripted replies. Every request it receives is recorded.

#include "support/FakeHTTPServer.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <chrono>
#include <optional>

namespace halvorane::test {

class FakeUPnPRenderer : public QObject {
    Q_OBJECT
public:
    struct Request : FakeHTTPServer::Request {
        // The action named by the SOAPACTION header ("GetVolume"), empty for other requests.
        QString action() const;
        // The text of one argument element of the body ("DesiredVolume").
        std::optional<QString> argument(const QString &name) const;
    };

    using Reply = FakeHTTPServer::Reply;

    static constexpr auto descriptionPath = "/dmr";
    static constexpr auto controlPath = "/upnp/control/RenderingControl1";

    explicit FakeUPnPRenderer(QObject *parent = nullptr);
    // A renderer at another loopback address or a fixed port (0: any free port).
    FakeUPnPRenderer(const QHostAddress &address, quint16 port, QObject *parent = nullptr);
    ~FakeUPnPRenderer() override;

    QString host() const { return m_http.address().toString(); }
    quint16 port() const { return m_http.port(); }

    qint64 volume() const { return m_volume; }
    void setVolume(qint64 volume) { m_volume = volume; }
    bool muted() const { return m_muted; }
    void setMuted(bool muted) { m_muted = muted; }
    // GetVolume answers this level, whatever was written (a TV that keeps its own level).
    void setReportedVolume(std::optional<qint64> volume) { m_reportedVolume = volume; }
    // Time between a request's arrival and its reply.
    void setDelay(std::chrono::milliseconds delay) { m_http.setDelay(delay); }
    // The description served at `descriptionPath`; a plain renderer's by default.
    void setDescription(QByteArray xml) { m_description = std::move(xml); }
    // A description body of filler bytes sent as fast as the client takes it, like a hostile device's.
    using StreamedBody = FakeHTTPServer::StreamedBody;
    void setStreamedDescription(std::optional<StreamedBody> body) { m_streamed = body; }
    // The body bytes streamed so far, over every connection.
    qint64 bytesStreamed() const { return m_http.bytesStreamed(); }

    // The next request for the action gets this reply (replies queue up in order).
    void scriptReply(const QString &action, Reply reply);
    // Every request for the action gets this reply until cleared with none.
    void setStandingReply(const QString &action, std::optional<Reply> reply);

    QList<Request> requests() const;
    int count(const QString &action) const;
    void clearRequests() { m_http.clearRequests(); }

    // The SOAP response envelope of an action with its result elements.
    static QByteArray soapResponse(const QString &action, const QString &results = {});
    // A UPnP fault body with the error code.
    static QByteArray soapFault(int errorCode, const QString &description);
    static QByteArray defaultDescription();

signals:
    void requestReceived(const halvorane::test::FakeUPnPRenderer::Request &request);

private:
    Reply answer(const Request &request);
    Reply renderingControlAnswer(const Request &request);

    FakeHTTPServer m_http;
    QHash<QString, QList<Reply>> m_scripted;
    QHash<QString, Reply> m_standing;
    qint64 m_volume = 20;
    bool m_muted = false;
    std::optional<qint64> m_reportedVolume;
    QByteArray m_description = defaultDescription();
    std::optional<StreamedBody> m_streamed;
};

} // namespace halvorane::test
