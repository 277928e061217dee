/*
 * Decodes media key events from a KeyTapBackend, decides which of them the program takes and
 * answers whether each event is withheld from the system. startTap installs the callback,
 * handleMediaKeyEvent decodes and logs, takes applies the claim, and deliverPress passes accepted
 * presses to onPress later. After the system disables the tap, it is restarted only if an ordinary
 * event has arrived since the last such restart; otherwise it stays blocked until reset.
 * Permission flags are read from the backend and published separately.
 */
#include "VolumeKeys/MediaKeyTap.h"

#include "CoreKit/LogChannel.h"
#include "CoreKit/LogTimestamp.h"
#include "CoreKit/Observed.h"

#include <QPointer>
#include <QTimer>

namespace halvorane {

namespace {

const LogChannel &keysLog() {
    static const LogChannel channel(QStringLiteral("keys"));
    return channel;
}

// Serves both directions, so rawValue and fromRawValue cannot drift apart.
constexpr std::pair<MediaKey, const char *> keyNames[] = {
    {MediaKey::volumeUp, "volumeUp"},         {MediaKey::volumeDown, "volumeDown"},         {MediaKey::mute, "mute"},
    {MediaKey::brightnessUp, "brightnessUp"}, {MediaKey::brightnessDown, "brightnessDown"},
};

std::optional<MediaKey> keyOfType(int keyType) {
    switch (keyType) {
    case 0: return MediaKey::volumeUp;
    case 1: return MediaKey::volumeDown;
    case 2: return MediaKey::brightnessUp;
    case 3: return MediaKey::brightnessDown;
    case 7: return MediaKey::mute;
    default: return std::nullopt;
    }
}

} // namespace

QString MediaKeyInfo::rawValue(MediaKey key) {
    for (const auto &[each, name] : keyNames)
        if (each == key)
            return QLatin1String(name);
    return {};
}

std::optional<MediaKey> MediaKeyInfo::fromRawValue(const QString &raw) {
    for (const auto &[each, name] : keyNames)
        if (raw == QLatin1String(name))
            return each;
    return std::nullopt;
}

bool MediaKeyInfo::isSoundKey(MediaKey key) {
    return key == MediaKey::volumeUp || key == MediaKey::volumeDown || key == MediaKey::mute;
}

MediaKeyTap::MediaKeyTap(KeyTapBackend &backend, QObject *parent) : QObject(parent), m_backend(backend) {
    refreshPermissions();
}

// Removes the tap directly, since stopTap would also change the status and emit signals during
// destruction.
MediaKeyTap::~MediaKeyTap() {
    if (m_tapInstalled)
        m_backend.removeTap();
}

// Set this before startTap, which is where the backend is given the mode.
void MediaKeyTap::setListensOnly(bool listensOnly) {
    updateObserved(m_listensOnly, listensOnly, [this] { emit listensOnlyChanged(); });
}

void MediaKeyTap::startTap() {
    // A blocked tap stays off until reset clears the block.
    if (m_tapInstalled || m_isBlocked)
        return;
    const bool created = m_backend.createTap(
        m_listensOnly, [self = QPointer<MediaKeyTap>(this)](quint32 type, const KeyTapEvent &event) {
            return self && self->handleMediaKeyEvent(type, event);
        });
    if (!created) {
        setStatus(QStringLiteral("Tap creation failed (permission missing?)"));
        keysLog().error(QStringLiteral("Event tap creation failed"));
        refreshPermissions();
        return;
    }
    m_tapInstalled = true;
    setRunning(true);
    setStatus(QStringLiteral("Running"));
    keysLog().info(QStringLiteral("Event tap started: listenOnly=") + logText(m_listensOnly));
    if (const QStringList refused = m_backend.refusedKeys(); !refused.isEmpty())
        keysLog().error(QStringLiteral("Event tap: keys held by another program: ") +
                        refused.join(QStringLiteral(", ")));
}

void MediaKeyTap::stopTap() {
    if (!m_tapInstalled)
        return;
    m_backend.removeTap();
    m_tapInstalled = false;
    // Forgets claims, so a key release seen after a restart is not matched to a press from before
    // it.
    m_latch.claimed.clear();
    setRunning(false);
    setStatus(QStringLiteral("Stopped"));
    keysLog().info(QStringLiteral("Event tap stopped"));
}

void MediaKeyTap::reset() {
    stopTap();
    setBlocked(false);
    m_canRestart = false;
    // Set again because stopTap returns early when no tap is installed, which would leave an older
    // failure text standing.
    setStatus(QStringLiteral("Stopped"));
}

bool MediaKeyTap::handleMediaKeyEvent(quint32 type, const KeyTapEvent &event) {
    // Disable notices come through the same callback as key events and must be handled before the
    // event is decoded or counted as a sign of life.
    if (type == KeyTapEvent::disabledByTimeout || type == KeyTapEvent::disabledByUserInput) {
        handleTapDisabled(type);
        return false;
    }
    // An ordinary event shows that the tap works, which earns it one automatic restart.
    m_canRestart = true;
    if (event.type != KeyTapEvent::systemDefined || event.subtype != KeyTapEvent::auxControlButtons)
        return false;
    // The key type sits in bits 16 to 31, the key state in bits 8 to 15 and the repeat flag in bit
    // 0. For example, 0x00010A01 holds type 1 (volumeDown), state 0x0A and a set repeat flag.
    const int keyType = int((event.data1 >> 16) & 0xFFFF);
    const bool down = ((event.data1 >> 8) & 0xFF) == KeyTapEvent::keyDownState;
    const bool repeat = event.data1 & 1;
    const std::optional<MediaKey> key = keyOfType(keyType);
    if (!key)
        return false;

    // This changes the latch, so it must run exactly once per event.
    const bool taken = takes(*key, down, repeat);
    QString line = LogTimestamp::string(QDateTime::currentDateTime()) + QLatin1Char(' ') +
                   MediaKeyInfo::rawValue(*key) + (down ? QStringLiteral(" down") : QStringLiteral(" up"));
    if (repeat)
        line += QStringLiteral(" repeat");
    if (taken)
        line += m_listensOnly ? QStringLiteral(" forwarded") : QStringLiteral(" consumed");
    appendTapEvent(line);
    if (!taken)
        return false;
    if (down)
        deliverPress(*key, repeat);
    // In listen-only mode a taken press is still delivered to onPress, but the event is not
    // withheld.
    return !m_listensOnly;
}

// With this object as context, Qt drops the queued call if the tap is destroyed first. onPress is
// looked up when the call runs, not when it is queued.
void MediaKeyTap::deliverPress(MediaKey key, bool repeat) {
    // From the event loop, once the tap has answered: the system may hold the keyboard until then.
    QMetaObject::invokeMethod(
        this,
        [this, key, repeat] {
            if (onPress)
                onPress(key, repeat);
        },
        Qt::QueuedConnection);
}

// Asks claim only on the first press and keeps the answer for the repeats and the release, so one
// keystroke is not split between the program and the system. A claimed press enters the latch, its
// repeats find it there, and the release erases it and returns true; a second release erases
// nothing and returns false. Brightness keys are refused here, though the caller still logs them.
bool MediaKeyTap::takes(MediaKey key, bool down, bool repeat) {
    if (!MediaKeyInfo::isSoundKey(key))
        return false;
    if (down && !repeat) {
        // Without a claim function the press is refused. Erasing also clears a claim left by a
        // press whose release never arrived.
        if (claim && claim(key))
            m_latch.claimed.insert(key);
        else
            m_latch.claimed.erase(key);
        return m_latch.claimed.count(key) > 0;
    }
    if (down)
        return m_latch.claimed.count(key) > 0;
    return m_latch.claimed.erase(key) > 0;
}

// The first disable after an ordinary event spends the restart. If the tap is disabled again with
// no event in between, m_canRestart is still false and the tap becomes blocked.
void MediaKeyTap::handleTapDisabled(quint32 type) {
    keysLog().error(
        QStringLiteral("Event tap disabled by system: type=%1 restart=%2").arg(type).arg(logText(m_canRestart)));
    stopTap();
    if (m_canRestart) {
        m_canRestart = false;
        // The zero timer runs startTap from the event loop, after the current callback has
        // returned.
        QTimer::singleShot(0, this, &MediaKeyTap::startTap);
        return;
    }
    setBlocked(true);
    // Must follow stopTap, which sets the status to "Stopped".
    setStatus(QStringLiteral("Turned off by macOS"));
}

void MediaKeyTap::appendTapEvent(const QString &line) {
    m_events.append(line);
    // Drops the oldest lines first, keeping at most maxEvents.
    if (m_events.size() > maxEvents)
        m_events.remove(0, m_events.size() - maxEvents);
    emit eventsChanged();
    keysLog().info(line);
}

void MediaKeyTap::refreshPermissions() {
    const bool inputMonitoring = m_backend.listenEventAccess();
    const bool accessibility = m_backend.isTrusted();
    updateObserved(m_inputMonitoringGranted, inputMonitoring, [this] { emit inputMonitoringGrantedChanged(); });
    updateObserved(m_accessibilityGranted, accessibility, [this] { emit accessibilityGrantedChanged(); });
    keysLog().info(QStringLiteral("Permissions: inputMonitoring=%1 accessibility=%2")
                       .arg(logText(inputMonitoring), logText(accessibility)));
}

void MediaKeyTap::requestInputMonitoring() {
    const bool granted = m_backend.requestListenEventAccess();
    keysLog().info(QStringLiteral("Request Input Monitoring: ") + logText(granted));
    if (!granted)
        registerForInputMonitoring();
    refreshPermissions();
}

// Both results are only logged; the published flag comes from the refreshPermissions call that
// follows in requestInputMonitoring.
void MediaKeyTap::registerForInputMonitoring() {
    const bool access = m_backend.requestHIDAccess();
    const bool created = m_backend.probeListenTap();
    keysLog().info(QStringLiteral("Input Monitoring registration: IOHIDRequestAccess=%1 listenTap=%2")
                       .arg(logText(access), created ? "created" : "refused"));
}

void MediaKeyTap::requestAccessibility() {
    const bool trusted = m_backend.requestTrust();
    keysLog().info(QStringLiteral("Request Accessibility: ") + logText(trusted));
    refreshPermissions();
}

// Asks the backend afresh, since m_accessibilityGranted may be out of date since the last refresh.
bool MediaKeyTap::canTakeKeys() { return m_backend.isTrusted(); }

QList<MediaKey> MediaKeyTap::heldKeys() {
    QList<MediaKey> keys;
    for (int keyType : m_backend.heldKeyTypes())
        if (const std::optional<MediaKey> key = keyOfType(keyType))
            keys.append(*key);
    return keys;
}

// Clears the published flag without asking the backend; the next refreshPermissions overwrites it
// with the backend's answer.
void MediaKeyTap::giveBackKeys() {
    stopTap();
    updateObserved(m_accessibilityGranted, false, [this] { emit accessibilityGrantedChanged(); });
}

void MediaKeyTap::setRunning(bool running) {
    updateObserved(m_isRunning, running, [this] { emit isRunningChanged(); });
}

void MediaKeyTap::setStatus(const QString &status) {
    updateObserved(m_status, status, [this] { emit statusChanged(); });
}

void MediaKeyTap::setBlocked(bool blocked) {
    updateObserved(m_isBlocked, blocked, [this] { emit isBlockedChanged(); });
}

} // namespace halvorane
