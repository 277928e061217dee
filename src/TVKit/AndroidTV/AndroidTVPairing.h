#pragma once
// The code-pairing session with one Android TV (TLS to port 6467): the TV shows a code, the user
// types it, and the TV's certificate fingerprint comes back for pinning. One session serves one
// attempt. It ends once; its close watchers learn why, unless this side ended it
// (`isFinishedByUs`).

#include "CoreKit/Waiters.h"
#include "TVKit/AndroidTV/AndroidTVPairingMessages.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <variant>

namespace halvorane {

class TLSMessageConnection;

class AndroidTVPairing : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 port = 6467;

    struct Timeouts {
        std::chrono::milliseconds open{5000};      // the TLS handshake
        std::chrono::milliseconds reply{10000};    // the TV's answer to one step
        std::chrono::milliseconds silence{600000}; // the link without a message: the code waits this long
    };

    explicit AndroidTVPairing(QString host, QObject *parent = nullptr);

    const QString &host() const { return m_host; }
    void setTimeouts(Timeouts timeouts) { m_timeouts = timeouts; }

    // Connects and runs the exchange until the TV shows its code.
    virtual QCoro::Task<> start(QString clientName);
    // Sends the secret derived from the typed code; answers the TV certificate's fingerprint. A
    // wrong code throws `AndroidTVError::wrongCode` and leaves the session open for another try.
    virtual QCoro::Task<QString> finish(QString code);
    // Ends the pairing from this side, quietly.
    void cancel();
    // Suspends until the session has ended; none when this side ended it, else the reason's text.
    QCoro::Task<std::optional<QString>> waitUntilClosedByTV();
    // Ends the session once: a waiting step fails with `reason`, the link closes, watchers wake.
    void end(std::exception_ptr reason);

    bool isFinishedByUs() const { return m_isFinishedByUs; }
    void setFinishedByUs(bool finished) { m_isFinishedByUs = finished; }

private:
    using Delivery = std::variant<QByteArray, std::exception_ptr>;

    QCoro::Task<> receive(std::shared_ptr<TLSMessageConnection> connection);
    void deliver(const QByteArray &message);
    QCoro::Task<QByteArray> nextMessage();
    void resumeWaiter(Delivery delivery);
    QCoro::Task<> sendExpecting(QByteArray message, AndroidTVMessages::PairingReply expected);
    // The text of `m_endError` for the close watchers, none when this side ended the session.
    std::optional<QString> closedText() const;

    QString m_host;
    Timeouts m_timeouts;
    std::shared_ptr<TLSMessageConnection> m_connection;
    std::optional<QSslCertificate> m_certificate;
    QList<QByteArray> m_inbox;
    // The one step waiting for the next message (or the error that ends its wait).
    Waiters<Delivery> m_waiter;
    std::exception_ptr m_endError;
    bool m_isFinishedByUs = false;
    Waiters<bool> m_closeWatchers;
};

} // namespace halvorane
