/*
 * Tells when the screen saver starts or stops and when the session locks or unlocks, and can hold
 * the screen awake. The session bus brings the screen saver's signals; the system bus first gives
 * the session of this process, then its lock signals and properties. Each source of the lock state
 * ends in setLocked, which drops repeats. Keeping awake is separate: an activity holds one Inhibit
 * request and shares its state with the handler of the answer.
 */
#include "Platform/ScreenSaver.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <unistd.h>

namespace halvorane {

namespace {

const QString screenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString screenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString gnomeScreenSaver = QStringLiteral("org.gnome.ScreenSaver");
const QString login1 = QStringLiteral("org.freedesktop.login1");
const QString login1Session = QStringLiteral("org.freedesktop.login1.Session");

QDBusMessage screenSaverCall(const QString &method) {
    return QDBusMessage::createMethodCall(screenSaverService, screenSaverPath, screenSaverService, method);
}

// One "Inhibit" of the screen saver, released by "UnInhibit" when the activity goes, also when the
// cookie arrives only after that.
class DBusAwakeActivity : public AwakeActivity {
public:
    DBusAwakeActivity(QDBusConnection bus, const QString &applicationName, const QString &reason)
        : m_state(std::make_shared<State>(State{std::move(bus), std::nullopt, false})) {
        QDBusMessage call = screenSaverCall(QStringLiteral("Inhibit"));
        call << applicationName << reason;
        // Without a parent, because the answer may come after the activity is gone; the watcher
        // deletes itself once it has finished.
        auto *watcher = new QDBusPendingCallWatcher(m_state->bus.asyncCall(call));
        // The handler shares ownership of the state, which so outlives the activity. The activity
        // itself is only watched, so a late error is not emitted on a destroyed object.
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                         [state = m_state, self = QPointer<AwakeActivity>(this)](QDBusPendingCallWatcher *call) {
                             call->deleteLater();
                             const QDBusPendingReply<uint> reply = *call;
                             if (reply.isError()) {
                                 if (self)
                                     emit self->failed(reply.error().message());
                                 return;
                             }
                             state->cookie = reply.value();
                             // The activity went before its cookie came, so its destructor could
                             // not release the inhibition and this does.
                             if (state->released)
                                 state->uninhibit();
                         });
    }
    ~DBusAwakeActivity() override {
        // With a cookie the release is sent here; without one the flag leaves it to the answer's
        // handler, so only one of the two sends it.
        m_state->released = true;
        if (m_state->cookie)
            m_state->uninhibit();
    }

private:
    struct State {
        QDBusConnection bus;
        std::optional<uint> cookie;
        bool released = false;

        void uninhibit() {
            QDBusMessage call = screenSaverCall(QStringLiteral("UnInhibit"));
            call << *cookie;
            bus.call(call, QDBus::NoBlock);
        }
    };
    std::shared_ptr<State> m_state;
};

} // namespace

// Made on the first call and not deleted, so its destructor does not run at exit. The
// application's name is read at that first call and must be set before it.
ScreenSaver &ScreenSaver::system() {
    static DBusScreenSaver *screenSaver = new DBusScreenSaver(
        QDBusConnection::sessionBus(), QDBusConnection::systemBus(), QCoreApplication::applicationName());
    return *screenSaver;
}

DBusScreenSaver::DBusScreenSaver(QDBusConnection session, QDBusConnection system, QString applicationName)
    : m_session(std::move(session)), m_system(std::move(system)), m_applicationName(std::move(applicationName)) {
    // By the service's well-known name: the connection follows the name's owner (GetNameOwner and
    // NameOwnerChanged) and delivers the signal from that owner only, never from another client.
    for (const QString &service : {screenSaverService, gnomeScreenSaver})
        m_session.connect(service, QString(), service, QStringLiteral("ActiveChanged"), this,
                          SLOT(activeChanged(bool)));
    // The lock signals belong to a session object whose path must be asked for first. When the
    // call fails, as for a process outside any session, only the screen saver's signals are
    // followed.
    QDBusMessage call = QDBusMessage::createMethodCall(login1, QStringLiteral("/org/freedesktop/login1"),
                                                       QStringLiteral("org.freedesktop.login1.Manager"),
                                                       QStringLiteral("GetSessionByPID"));
    call << uint(getpid());
    auto *watcher = new QDBusPendingCallWatcher(m_system.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *call;
        if (!reply.isError())
            followSession(reply.value().path());
    });
}

// Subscribes before reading the hint, so a change made between the two is not missed.
void DBusScreenSaver::followSession(const QString &path) {
    m_system.connect(login1, path, login1Session, QStringLiteral("Lock"), this, SLOT(lock()));
    m_system.connect(login1, path, login1Session, QStringLiteral("Unlock"), this, SLOT(unlock()));
    m_system.connect(login1, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                     QStringLiteral("PropertiesChanged"), this,
                     SLOT(sessionPropertiesChanged(QString, QVariantMap, QStringList)));
    readLockedHint(path);
}

// A program started in a locked session (or while the session locks) starts from the hint.
void DBusScreenSaver::readLockedHint(const QString &path) {
    QDBusMessage call = QDBusMessage::createMethodCall(login1, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    call << login1Session << QStringLiteral("LockedHint");
    auto *watcher = new QDBusPendingCallWatcher(m_system.asyncCall(call), this);
    // A lock state heard while the answer is under way takes precedence over it: with the count at
    // 3 here, a Lock signal makes it 4 and the hint is dropped.
    const int heardBefore = m_lockStatesHeard;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, heardBefore](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *call;
        if (reply.isError() || m_lockStatesHeard != heardBefore)
            return;
        const QVariant hint = reply.value().variant();
        if (hint.metaType() == QMetaType::fromType<bool>())
            setLocked(hint.toBool());
    });
}

// Both services can report the same change; the second report finds m_active already at that value
// and is silent.
void DBusScreenSaver::activeChanged(bool active) {
    if (active == m_active)
        return;
    m_active = active;
    emit notified(active ? Notice::screenSaverStarted : Notice::screenSaverStopped);
}

void DBusScreenSaver::lock() { setLocked(true); }

void DBusScreenSaver::unlock() { setLocked(false); }

void DBusScreenSaver::sessionPropertiesChanged(const QString &interface, const QVariantMap &changed,
                                               const QStringList &) {
    // A change of other properties leaves this variant invalid, and its type is then not bool, so
    // nothing happens.
    const QVariant hint = changed.value(QStringLiteral("LockedHint"));
    if (interface == login1Session && hint.metaType() == QMetaType::fromType<bool>())
        setLocked(hint.toBool());
}

void DBusScreenSaver::setLocked(bool locked) {
    // Counted before the repeat check, because a repeated state also outdates a pending hint.
    ++m_lockStatesHeard;
    if (locked == m_locked)
        return;
    m_locked = locked;
    emit notified(locked ? Notice::screenLocked : Notice::screenUnlocked);
}

// The caller owns the activity and ends the hold by destroying it; each call makes an Inhibit of
// its own.
std::unique_ptr<AwakeActivity> DBusScreenSaver::keepAwake(const QString &reason) {
    return std::make_unique<DBusAwakeActivity>(m_session, m_applicationName, reason);
}

} // namespace halvorane
