#pragma once
// The SSAP session with one LG webOS TV over one WebSocket: it connects (secure port 3001, then the
// plain port 3000 that older TVs have; a TV pinned to a certificate is reached on 3001 only),
// registers (the user allows the Mac on the TV, which hands out a client key; later the stored key
// is sent), matches each reply to its request by id, and reads and sets the TV's volume and mute.
// One session per TV lives in the program-wide table (`shared`) for the life of the process.
// Main thread only; operations interleave at their waits.

#include "CoreKit/OneShot.h"
#include "TVKit/VolumeControl.h"

#include <QFuture>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <chrono>
#include <map>
#include <memory>
#include <optional>

class QWebSocket;

namespace halvorane {

class TVIdentity;
class TVTrustDelegate;

namespace LGWebOSMessages {
struct Reply;
}

class LGWebOSSession : public QObject, public VolumeControl {
    Q_OBJECT
public:
    struct Pairing {
        QString clientKey;
        std::optional<QString> fingerprint; // seen on the secure connection
        int port = 0;
    };

    // How long the session waits for the TV; the product's values unless a test sets others.
    struct Timeouts {
        std::chrono::milliseconds prompt{10000};   // for the prompt to show, or "registered" at once
        std::chrono::milliseconds pairing{130000}; // for the user's answer on the TV
        std::chrono::milliseconds request{10000};  // for a reply, a connection, registration with a key
    };

    LGWebOSSession(QString host, std::optional<QString> pinnedFingerprint, std::optional<QString> keyID);
    ~LGWebOSSession() override;

    // The TV's session from the table under udn + "@" + host, made from the record when missing.
    static std::shared_ptr<LGWebOSSession> shared(const TVIdentity &identity);

    const QString &host() const { return m_host; }
    const std::optional<QString> &pinnedFingerprint() const { return m_pinnedFingerprint; }
    const std::optional<QString> &keyID() const { return m_keyID; }
    // The port of the last successful connection.
    std::optional<int> port() const { return m_port; }
    void setTimeouts(Timeouts timeouts) { m_timeouts = timeouts; }

    // The ports `connect` tries, in order.
    QList<int> connectPorts() const;
    // Opens a socket and registers; without a key the TV may ask the user (`allowPrompt`), and the
    // call returns once the TV has shown its prompt or registered at once.
    virtual QCoro::Task<> connect(std::optional<QString> clientKey, bool allowPrompt);
    // `connect` with no key and the prompt allowed.
    QCoro::Task<> startPairing();
    // Waits for the user's answer on the TV.
    virtual QCoro::Task<Pairing> awaitPairing();
    // Ends the connection (close code 1000) and fails every wait with `LGWebOSError::noResponse`.
    // A closed session connects again on its next request.
    virtual void close();

    // Registers when needed, sends one request and answers the bytes of the TV's reply frame; a
    // refusal throws `LGWebOSError::failed`.
    QCoro::Task<QByteArray> request(QString uri, std::optional<QJsonObject> payload);

    QCoro::Task<qint64> readVolume() override;
    QCoro::Task<> writeVolume(qint64 volume) override;
    QCoro::Task<bool> readMute() override;
    QCoro::Task<> writeMute(bool muted) override;

private:
    using Registration = OneShot<std::optional<QString>>;

    QCoro::Task<> openSocket(QUrl url, std::optional<QString> clientKey, bool allowPrompt);
    QCoro::Task<> ensureRegistered();
    QCoro::Task<> registerWithStoredKey();
    // Installs the caller's wait for the outcome of registration: a key, none (the prompt showed,
    // when `promptCounts`), or an error once the time-out has passed.
    QFuture<std::optional<QString>> awaitRegistration(std::chrono::milliseconds timeout, bool promptCounts);
    void finishRegistration(std::optional<QString> key);
    void failRegistration(std::exception_ptr error);
    void handleRegistrationReply(const LGWebOSMessages::Reply &reply);
    void receive(QWebSocket *socket, const QByteArray &bytes);
    void socketEnded(QWebSocket *socket);
    void closeSession(std::exception_ptr error);
    void failPending(const QString &id, std::exception_ptr error);

    QString m_host;
    std::optional<QString> m_pinnedFingerprint;
    std::optional<QString> m_keyID;
    Timeouts m_timeouts;

    QPointer<QWebSocket> m_task;
    std::shared_ptr<TVTrustDelegate> m_trust;
    bool m_isRegistered = false;
    std::optional<QFuture<void>> m_registration;
    int m_nextID = 0;
    std::map<QString, std::unique_ptr<OneShot<QByteArray>>> m_pending;
    std::unique_ptr<Registration> m_registerWaiter;
    int m_registerWaitID = 0;
    bool m_waitingForPrompt = false;
    std::optional<QString> m_receivedKey;
    std::optional<int> m_port;
};

} // namespace halvorane
