#pragma once
// A UPnP renderer on loopback: an HTTP/1.1 server (keep-alive) that serves a device description
// and answers the four RenderingControl actions from its own volume and mute state, with a
// settable delay and scripted replies. Every request it receives is recorded.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QTcpServer>
#include <chrono>
#include <optional>

class QTcpSocket;

namespace halvorane::test {

class FakeUPnPRenderer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray path;
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;

        // The action named by the SOAPACTION header ("GetVolume"), empty for other requests.
        QString action() const;
        // The text of one argument element of the body ("DesiredVolume").
        std::optional<QString> argument(const QString &name) const;
    };

    struct Reply {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "text/xml; charset=\"utf-8\"";
    };

    static constexpr auto descriptionPath = "/dmr";
    static constexpr auto controlPath = "/upnp/control/RenderingControl1";

    explicit FakeUPnPRenderer(QObject *parent = nullptr);
    // A renderer at another loopback address or a fixed port (0: any free port).
    FakeUPnPRenderer(const QHostAddress &address, quint16 port, QObject *parent = nullptr);
    ~FakeUPnPRenderer() override;

    QString host() const { return m_server.serverAddress().toString(); }
    quint16 port() const { return m_server.serverPort(); }

    qint64 volume() const { return m_volume; }
    void setVolume(qint64 volume) { m_volume = volume; }
    bool muted() const { return m_muted; }
    void setMuted(bool muted) { m_muted = muted; }
    // GetVolume answers this level, whatever was written (a TV that keeps its own level).
    void setReportedVolume(std::optional<qint64> volume) { m_reportedVolume = volume; }
    // Time between a request's arrival and its reply.
    void setDelay(std::chrono::milliseconds delay) { m_delay = delay; }
    // The description served at `descriptionPath`; a plain renderer's by default.
    void setDescription(QByteArray xml) { m_description = std::move(xml); }
    // A description body of filler bytes sent as fast as the client takes it, like a hostile device's.
    struct StreamedBody {
        std::optional<qint64> announcedLength; // the Content-Length header; chunked when none
        std::optional<qint64> length;          // the bytes sent before the body ends; endless when none
    };
    void setStreamedDescription(std::optional<StreamedBody> body) { m_streamed = body; }
    // The body bytes streamed so far, over every connection.
    qint64 bytesStreamed() const { return m_bytesStreamed; }

    // The next request for the action gets this reply (replies queue up in order).
    void scriptReply(const QString &action, Reply reply);
    // Every request for the action gets this reply until cleared with none.
    void setStandingReply(const QString &action, std::optional<Reply> reply);

    QList<Request> requests() const { return m_requests; }
    int count(const QString &action) const;
    void clearRequests() { m_requests.clear(); }

    // The SOAP response envelope of an action with its result elements.
    static QByteArray soapResponse(const QString &action, const QString &results = {});
    // A UPnP fault body with the error code.
    static QByteArray soapFault(int errorCode, const QString &description);
    static QByteArray defaultDescription();

signals:
    void requestReceived(const halvorane::test::FakeUPnPRenderer::Request &request);

private:
    void readFrom(QTcpSocket *socket);
    Reply answer(const Request &request);
    Reply renderingControlAnswer(const Request &request);
    void send(QTcpSocket *socket, const Reply &reply);
    void startStream(QTcpSocket *socket, StreamedBody body);

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<Request> m_requests;
    QHash<QString, QList<Reply>> m_scripted;
    QHash<QString, Reply> m_standing;
    qint64 m_volume = 20;
    bool m_muted = false;
    std::optional<qint64> m_reportedVolume;
    std::chrono::milliseconds m_delay{0};
    QByteArray m_description = defaultDescription();
    std::optional<StreamedBody> m_streamed;
    qint64 m_bytesStreamed = 0;
};

} // namespace halvorane::test
