#pragma once
// The SSAP session with one LG webOS TV over WebSocket (secure port 3001, then plain 3000): pairing
// (the user allows the Mac on the TV) and the TV's volume. One session per TV lives in the
// program-wide table (`shared`) for the life of the process.
// The WebSocket protocol belongs to the LG driver; until it is built every operation that needs
// the TV fails with `TVError::unsupported`.

#include "Platform/Error.h"
#include "TVKit/VolumeControl.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace halvorane {

class TVIdentity;

class LGWebOSSession : public UnsupportedVolumeControl {
public:
    struct Pairing {
        QString clientKey;
        std::optional<QString> fingerprint; // seen on the secure connection
        int port = 0;
    };

    LGWebOSSession(QString host, std::optional<QString> pinnedFingerprint, std::optional<QString> keyAccount);

    // The TV's session from the table under udn + "@" + host, made from the record when missing.
    static std::shared_ptr<LGWebOSSession> shared(const TVIdentity &identity);

    const QString &host() const { return m_host; }
    const std::optional<QString> &pinnedFingerprint() const { return m_pinnedFingerprint; }
    const std::optional<QString> &keyAccount() const { return m_keyAccount; }

    // The ports `connect` tries, in order: the secure 3001, then the plain 3000 only for a TV not
    // pinned to a certificate, so a pinned TV's client key never travels unencrypted.
    QList<int> connectPorts() const;
    // Opens the socket and sends the registration; without a key the TV may ask the user.
    virtual QCoro::Task<> connect(std::optional<QString> clientKey, bool mayPrompt);
    // Waits for the TV's answer to the registration.
    virtual QCoro::Task<Pairing> awaitPairing();
    // Cancels the open WebSocket (close code 1000, no reason), if any.
    virtual void cancelTask();
    // Drops the socket, marks the session unregistered and fails every waiter with the error.
    virtual void closeSession(const Error &error);

private:
    QString m_host;
    std::optional<QString> m_pinnedFingerprint;
    std::optional<QString> m_keyAccount;
};

} // namespace halvorane
