#pragma once
// The session's screen saver and screen lock as the program follows them, and keeping the screen
// from blanking. Main thread.

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>

namespace halvorane {

// Keeps the screen awake while it exists.
class AwakeActivity : public QObject {
    Q_OBJECT
public:
    ~AwakeActivity() override = default;

signals:
    // The session would not keep the screen awake (no screen saver service, a refusal).
    void failed(const QString &error);
};

class ScreenSaver : public QObject {
    Q_OBJECT
public:
    enum class Notice { screenSaverStarted, screenSaverStopped, screenLocked, screenUnlocked };

    ~ScreenSaver() override = default;

    // The screen stays awake (no screen saver, no blanking) until the activity is gone.
    virtual std::unique_ptr<AwakeActivity> keepAwake(const QString &reason) = 0;

    static ScreenSaver &system();

signals:
    // A change of the screen saver's state (once), a lock or an unlock of this session.
    void notified(halvorane::ScreenSaver::Notice notice);
};

// D-Bus: the screen saver's "ActiveChanged" (org.freedesktop.ScreenSaver, and GNOME's
// org.gnome.ScreenSaver) on the session bus, taken only from the owner of that name; the lock of
// this process's logind session on the system bus, followed by its "LockedHint" property, with
// "Lock" and "Unlock" as early hints; keeping awake by the screen saver's "Inhibit" and "UnInhibit".
class DBusScreenSaver : public ScreenSaver {
    Q_OBJECT
public:
    DBusScreenSaver(QDBusConnection session, QDBusConnection system, QString applicationName);

    std::unique_ptr<AwakeActivity> keepAwake(const QString &reason) override;

private slots:
    void activeChanged(bool active);
    void lock();
    void unlock();
    void sessionPropertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &invalidated);

private:
    void followSession(const QString &path);
    void readLockedHint(const QString &path);
    void setLocked(bool locked);

    QDBusConnection m_session;
    QDBusConnection m_system;
    QString m_applicationName;
    // The screen saver announces itself on each of its paths; one change is one notice.
    bool m_active = false;
    // The locker ends a lock by clearing the hint, often without logind's "Unlock".
    bool m_locked = false;
    // Counts the lock states heard, so that the hint read at start never undoes a newer one.
    int m_lockStatesHeard = 0;
};

} // namespace halvorane
