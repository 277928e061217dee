#pragma once
// The session's screen saver and logind as a test drives them, each on a connection of its own to
// the session bus: "org.freedesktop.ScreenSaver" records Inhibit and UnInhibit and announces
// ActiveChanged; "org.freedesktop.login1" answers GetSessionByPID with the test's session and
// sends Lock, Unlock and the changes of "LockedHint" on any session. Run such a test on a session bus of its own
// (dbus-run-session), so that no other program on the shared bus sees the fakes.

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QList>
#include <QObject>
#include <QStringList>

namespace halvorane::test {

class FakeScreenSaverService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    // On a connection of that name (one per fake that is to own the service in turn).
    explicit FakeScreenSaverService(const QString &connectionName = QStringLiteral("halvorane-fake-screensaver"));
    ~FakeScreenSaverService() override;

    // Takes the name on the session bus; answers false when it cannot.
    bool registerOnBus();
    // Gives the name up and stays on the bus, still able to announce.
    void releaseName();
    QDBusConnection bus() const { return m_bus; }
    void announce(bool active) { emit ActiveChanged(active); }

    QStringList inhibits; // "<application> <reason>"
    QList<uint> uninhibits;

public slots:
    uint Inhibit(const QString &application, const QString &reason);
    void UnInhibit(uint cookie);

signals:
    void ActiveChanged(bool active);

private:
    QDBusConnection m_bus;
    uint m_nextCookie = 41;
};

class FakeLogin1Session : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")
    Q_PROPERTY(bool LockedHint MEMBER lockedHint)
public:
    using QObject::QObject;
    // What "LockedHint" answers when it is read.
    bool lockedHint = false;

signals:
    void Lock();
    void Unlock();
};

class FakeLogin1 : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    FakeLogin1();
    ~FakeLogin1() override;

    bool registerOnBus();
    // "PropertiesChanged" of the session with its new "LockedHint".
    void announceLockedHint(const FakeLogin1Session &session, bool locked);
    int sessionLookups = 0;
    FakeLogin1Session ours;   // "/org/freedesktop/login1/session/_1", the process's session
    FakeLogin1Session others; // "/org/freedesktop/login1/session/_2"

public slots:
    QDBusObjectPath GetSessionByPID(uint pid);

private:
    QDBusConnection m_bus;
};

} // namespace halvorane::test
