#pragma once
// The remote keys of an LG webOS TV: buttons over the TV's pointer-input socket (a second
// WebSocket whose address the TV hands out, closed after 10 s without a press), and app launches,
// text, Enter and the next HDMI input as requests through the TV's shared session.

#include "TVKit/HDMIInput.h"
#include "TVKit/LGWebOS/LGWebOSSession.h"
#include "TVKit/TVRemoteControl.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <memory>

class QWebSocket;

namespace halvorane {

class TVTrustDelegate;

// The pointer socket's button name of a plain or digit key; none for the keys sent as requests.
std::optional<QString> lgButtonName(const TVRemoteKey &key);
// The launch id of an app ("netflix", "amazon", "youtube.leanback.v4").
QString lgLaunchID(TVApp app);
// The button frame: "type:button\nname:" + the name + "\n\n".
QString pointerButtonMessage(const QString &name);

struct LGTextCommand {
    QString uri;
    QJsonObject payload;
};
// insertText of a text (replacing what was typed), or deleteCharacters of at least one character.
LGTextCommand textCommand(const QString &text, qsizetype typedCount);
// The pointer socket's address from the reply's payload, at the TV's own host with its scheme
// (ws or wss), port and path; none when there is no usable "socketPath".
std::optional<QUrl> pointerSocketURL(const QJsonObject &payload, const QString &host);
// The inputs of a getExternalInputList payload, in order; an empty list when it has none.
QList<HDMIInput> externalInputs(const QJsonObject &payload);
// One device object; none when it has no string "id".
std::optional<HDMIInput> parseInputDevice(const QJsonObject &device);
std::optional<QString> foregroundAppID(const QJsonObject &payload);
// The input to switch to: `nextConnectedInput` of the inputs whose id begins with "HDMI".
std::optional<HDMIInput> nextHDMIInput(const QList<HDMIInput> &inputs, const std::optional<QString> &current);

class LGWebOSRemote : public QObject, public TVRemoteControl {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds idleCloseDelay{10000};

    // From the chosen TV's record: host, udn, pinned certificate and the TV's shared session.
    explicit LGWebOSRemote(const TVIdentity &identity);
    LGWebOSRemote(QString host, QString tvID, std::optional<QString> pinnedFingerprint,
                  std::shared_ptr<LGWebOSSession> control);
    ~LGWebOSRemote() override;

    const std::optional<QString> &pinnedFingerprint() const { return m_pinnedFingerprint; }
    const std::shared_ptr<LGWebOSSession> &control() const { return m_control; }
    // The quiet time after which the pointer socket closes (tests shorten it).
    void setIdleCloseDelay(std::chrono::milliseconds delay) { m_idleCloseDelay = delay; }

    QString host() const override { return m_host; }
    QString tvID() const override { return m_tvID; }
    // Returns once the button frame is out or the TV has answered the request; never true.
    QCoro::Task<bool> sendRemoteKey(TVRemoteKey key) override;
    // Closes the pointer socket only; the shared session stays open.
    void closeRemote() override;

private:
    QCoro::Task<> send(TVRemoteKey key);
    QCoro::Task<> switchToNextInput();
    QCoro::Task<> sendButton(QString name);
    QCoro::Task<> openPointerSocket();
    void scheduleIdleClose();

    QString m_host;
    QString m_tvID;
    std::optional<QString> m_pinnedFingerprint;
    std::shared_ptr<LGWebOSSession> m_control;
    QPointer<QWebSocket> m_socket;
    std::shared_ptr<TVTrustDelegate> m_socketTrust;
    QTimer m_idleClose;
    std::chrono::milliseconds m_idleCloseDelay = idleCloseDelay;
    qsizetype m_typedCount = 0;
};

} // namespace halvorane
