#pragma once
// The code-pairing session with one Android TV (TLS to port 6467): the TV shows a code, the user
// types it, and the TV's certificate fingerprint comes back. The session ends once; its close
// watchers learn why, unless this side ended it (`isFinishedByUs`).
// The pairing exchange belongs to the Android TV driver; until it is built `start` and `finish`
// fail with `TVError::unsupported`.

#include "Platform/Error.h"

#include <QCoroTask>
#include <QObject>
#include <optional>

namespace halvorane {

class AndroidTVPairing : public QObject {
    Q_OBJECT
public:
    explicit AndroidTVPairing(QString host, QObject *parent = nullptr);

    const QString &host() const { return m_host; }

    // Runs the exchange until the TV shows its code.
    virtual QCoro::Task<> start(QString clientName);
    // Sends the secret derived from the typed code; answers the TV certificate's fingerprint.
    virtual QCoro::Task<QString> finish(QString code);
    // Suspends until the session has ended; none when this side ended it, else the reason's text.
    QCoro::Task<std::optional<QString>> waitUntilClosedByTV();
    // Ends the session once and wakes every close watcher.
    QCoro::Task<> end(Error error);

    bool isFinishedByUs() const { return m_isFinishedByUs; }
    void setFinishedByUs(bool finished) { m_isFinishedByUs = finished; }
    bool hasEnded() const { return m_endReason.has_value(); }

signals:
    void ended();

private:
    QString m_host;
    std::optional<QString> m_endReason;
    bool m_isFinishedByUs = false;
};

} // namespace halvorane
