#pragma once
// The remote-control driver of a Samsung TV: keys, text and the end of text over the TV's remote
// WebSocket (TLS, port 8002; closed after 10 s without a key), apps over its HTTP interface (8080
// and 8001), and the pairing: the first connection without a token waits up to 60 s for the user
// to allow the Mac on the TV, whose token is kept with the TV certificate's fingerprint under
// "samsung:" + the udn. The stored certificate pins every later connection.

#include "TVKit/Samsung/SamsungMessages.h"
#include "TVKit/TVRemoteControl.h"

#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QTimer>
#include <chrono>
#include <memory>

class QWebSocket;

namespace halvorane {

class TVTrustDelegate;

struct SamsungInfo {
    QString modelName;
    QString name;
    QString networkType;
};
// The TV's description from http://host:8001/api/v2/ ("?" for each string it lacks).
QCoro::Task<SamsungInfo> fetchSamsungInfo(QString host);

class SamsungRemote : public QObject, public TVRemoteControl {
    Q_OBJECT
public:
    // How long the driver waits; the product's values unless a test sets others.
    struct Timeouts {
        std::chrono::milliseconds answer{60000};    // for the TV's answer, the user's Allow included
        std::chrono::milliseconds idleClose{10000}; // the channel stays open after the last key
    };
    static constexpr std::chrono::milliseconds appLaunchTimeout{10000};

    SamsungRemote(QString host, QString tvID);
    ~SamsungRemote() override;

    // The keychain account of the pairing record.
    QString keyAccount() const { return QStringLiteral("samsung:") + m_tvID; }
    void setTimeouts(Timeouts timeouts) { m_timeouts = timeouts; }

    QString host() const override { return m_host; }
    QString tvID() const override { return m_tvID; }
    // True when the key needed a new connection that the TV granted with a token not stored before.
    QCoro::Task<bool> sendRemoteKey(TVRemoteKey key) override;
    void closeRemote() override;

private:
    struct Answer {
        QString event;
        std::optional<QString> token;
    };

    // Opens the channel, pairing when needed; answers whether the TV handed out a new token.
    QCoro::Task<bool> connect();
    QCoro::Task<Answer> awaitAnswer(QWebSocket *socket, QUrl url, std::shared_ptr<TVTrustDelegate> trust);
    void handleAnswer(const Answer &answer, const std::optional<SamsungPairing> &stored,
                      const std::optional<QSslCertificate> &certificate);
    void scheduleIdleClose(const QString &description);
    QCoro::Task<> openApp(TVApp app);

    QString m_host;
    QString m_tvID;
    Timeouts m_timeouts;
    QPointer<QWebSocket> m_task;
    std::shared_ptr<TVTrustDelegate> m_trust;
    QTimer m_idleClose;
};

} // namespace halvorane
