#pragma once
// An HTTP/1.1 server on loopback (keep-alive, plain or TLS with a test certificate) for the fake
// TVs: every request is recorded and answered by the handler, which may also stay silent, close
// the connection, stream a body of filler (without end, or past or short of its announced length)
// or close it before the announced length, as a hostile device would.

#include "support/TestCertificate.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QTcpServer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QTcpSocket;

namespace halvorane::test {

class FakeHTTPServer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray path;                      // as it came, still percent-encoded
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
        bool secure = false;
    };

    // A body of filler bytes sent as fast as the client takes it, like a hostile device's.
    struct StreamedBody {
        std::optional<qint64> announcedLength; // the Content-Length header; chunked when none
        std::optional<qint64> length;          // the bytes sent before the body ends; endless when none
    };

    struct Reply {
        enum class Kind { answer, silence, close, streamed, cut };
        int status = 200;
        QByteArray body;
        QByteArray contentType = "text/xml; charset=\"utf-8\"";
        Kind kind = Kind::answer;
        qsizetype sentBytes = 0;        // of a cut reply's body
        StreamedBody streamedBody = {}; // of a streamed reply: endless and chunked by default

        static Reply silence() { return Reply{0, {}, {}, Kind::silence}; }
        static Reply close() { return Reply{0, {}, {}, Kind::close}; }
        // 200 with the filler body.
        static Reply streamed(StreamedBody body, QByteArray contentType) {
            return Reply{200, {}, std::move(contentType), Kind::streamed, 0, body};
        }
        // 200 with a chunked body of filler that never ends.
        static Reply endless() { return streamed({}, "application/json"); }
        // The reply with its whole length announced, closed after the first `bytes` of its body.
        static Reply cut(Reply whole, qsizetype bytes) {
            whole.kind = Kind::cut;
            whole.sentBytes = bytes;
            return whole;
        }
    };

    using Handler = std::function<Reply(const Request &)>;

    // Plain HTTP when `certificate` is none.
    FakeHTTPServer(const QHostAddress &address, quint16 port, const TestCertificate *certificate,
                   QObject *parent = nullptr);
    ~FakeHTTPServer() override;

    bool isListening() const { return m_server->isListening(); }
    QHostAddress address() const { return m_server->serverAddress(); }
    quint16 port() const { return m_server->serverPort(); }
    void setHandler(Handler handler) { m_handler = std::move(handler); }
    // Time between a request's arrival and its answer.
    void setDelay(std::chrono::milliseconds delay) { m_delay = delay; }
    // Answers go out one after another, each the delay after the one before (or after its request,
    // when that came later), as from a device that handles one request at a time.
    void setAnswersInTurn(bool inTurn) { m_answersInTurn = inTurn; }
    // The most requests that were waiting for their answers at one time.
    int mostUnanswered() const { return m_mostUnanswered; }

    const QList<Request> &requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }
    int connectionsAccepted() const { return m_connections; }
    // Filler bytes streamed so far.
    qint64 bytesStreamed() const { return m_bytesStreamed; }

signals:
    void requestReceived(const halvorane::test::FakeHTTPServer::Request &request);

private:
    void accept(QTcpSocket *socket);
    void readFrom(QTcpSocket *socket);
    std::chrono::milliseconds answerDelay();
    void send(QTcpSocket *socket, const Reply &reply);
    void stream(QTcpSocket *socket, const Reply &reply);

    std::unique_ptr<QTcpServer> m_server;
    bool m_secure;
    Handler m_handler;
    std::chrono::milliseconds m_delay{0};
    bool m_answersInTurn = false;
    std::chrono::steady_clock::time_point m_lastAnswer;
    int m_unanswered = 0;
    int m_mostUnanswered = 0;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<Request> m_requests;
    int m_connections = 0;
    qint64 m_bytesStreamed = 0;
};

} // namespace halvorane::test
