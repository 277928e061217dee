#pragma once
// The keyboard's media keys through an event tap: every press of a sound key is offered once to
// `claim` (inside the tap's callback, so it must answer at once); a taken press reaches `onPress`
// key-down by key-down and, unless the tap only listens, is kept from the desktop with its key-up.
// Also reads and requests the tap's two permissions. Main thread; logs on channel "keys".

#include "Platform/KeyTap.h"

#include <QObject>
#include <QStringList>
#include <functional>
#include <optional>
#include <set>

namespace halvorane {

enum class MediaKey { volumeUp, volumeDown, mute, brightnessUp, brightnessDown };

namespace MediaKeyInfo {
QString rawValue(MediaKey key);
std::optional<MediaKey> fromRawValue(const QString &raw);
// volumeUp, volumeDown and mute: the keys ever offered to `claim`.
bool isSoundKey(MediaKey key);
} // namespace MediaKeyInfo

// The keys whose current press was taken: the first key-down's answer holds for its repeats and key-up.
struct KeyPressLatch {
    std::set<MediaKey> claimed;
};

class MediaKeyTap : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(bool inputMonitoringGranted READ inputMonitoringGranted NOTIFY inputMonitoringGrantedChanged)
    Q_PROPERTY(bool accessibilityGranted READ accessibilityGranted NOTIFY accessibilityGrantedChanged)
    Q_PROPERTY(bool isBlocked READ isBlocked NOTIFY isBlockedChanged)
    Q_PROPERTY(QStringList events READ events NOTIFY eventsChanged)
    Q_PROPERTY(bool listensOnly READ listensOnly WRITE setListensOnly NOTIFY listensOnlyChanged)
public:
    static constexpr int maxEvents = 20;

    explicit MediaKeyTap(KeyTapBackend &backend = KeyTapBackend::system(), QObject *parent = nullptr);
    ~MediaKeyTap() override;

    // Asked on the first key-down of a sound-key press: true takes the press.
    std::function<bool(MediaKey)> claim;
    // Called for every taken key-down (first with isRepeat false, auto-repeats with true), from the
    // event loop after the tap has answered the event.
    std::function<void(MediaKey, bool isRepeat)> onPress;

    bool isRunning() const { return m_isRunning; }
    const QString &status() const { return m_status; }
    bool inputMonitoringGranted() const { return m_inputMonitoringGranted; }
    bool accessibilityGranted() const { return m_accessibilityGranted; }
    bool isBlocked() const { return m_isBlocked; }
    const QStringList &events() const { return m_events; }
    bool listensOnly() const { return m_listensOnly; }
    void setListensOnly(bool listensOnly);
    const KeyPressLatch &latch() const { return m_latch; }
    bool canRestart() const { return m_canRestart; }

    void startTap();
    void stopTap();
    void reset();
    void refreshPermissions();
    void requestInputMonitoring();
    void requestAccessibility();
    // Whether the keys could be taken now, asked without logging and without changing the
    // permissions read: for watching a refused grab.
    bool canTakeKeys();
    // The sound keys another program holds now (none while this tap holds them).
    QList<MediaKey> heldKeys();
    // Stops the tap and reads the keys as held elsewhere: they are being given back to the desktop.
    void giveBackKeys();
    // The desktop keeps the keys and the tap follows the volume they set on the sound output; its
    // permission is then a sound server that answers.
    bool followsSoundOutput() const { return m_backend.followsSoundOutput(); }

    // The tap's callback: answers true to swallow the event.
    bool handleMediaKeyEvent(quint32 type, const KeyTapEvent &event);

signals:
    void isRunningChanged();
    void statusChanged();
    void inputMonitoringGrantedChanged();
    void accessibilityGrantedChanged();
    void isBlockedChanged();
    void eventsChanged();
    void listensOnlyChanged();

private:
    bool takes(MediaKey key, bool down, bool repeat);
    void deliverPress(MediaKey key, bool repeat);
    void handleTapDisabled(quint32 type);
    void appendTapEvent(const QString &line);
    void registerForInputMonitoring();
    void setRunning(bool running);
    void setStatus(const QString &status);
    void setBlocked(bool blocked);

    KeyTapBackend &m_backend;
    bool m_isRunning = false;
    QString m_status = QStringLiteral("Stopped");
    bool m_inputMonitoringGranted = false;
    bool m_accessibilityGranted = false;
    bool m_isBlocked = false;
    QStringList m_events;
    bool m_listensOnly = false;
    bool m_tapInstalled = false;
    KeyPressLatch m_latch;
    bool m_canRestart = true;
};

} // namespace halvorane
