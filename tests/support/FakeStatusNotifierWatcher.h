#pragma once
// A StatusNotifierItem host as KDE, GNOME's AppIndicator extension and Xfce run one:
// "org.kde.StatusNotifierWatcher" on the session bus, recording the items that register and able
// to activate one as a click on it does. It answers from a thread of its own, since Qt's tray
// icon reads its properties with blocking calls from the test's thread. Run such a test on a
// session bus of its own (dbus-run-session), so that no other program on the shared bus sees it.

#include <QDBusContext>
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QThread>

namespace halvorane::test {

class FakeStatusNotifierWatcher {
public:
    FakeStatusNotifierWatcher();
    ~FakeStatusNotifierWatcher();

    // Takes the watcher's name on the session bus; answers false when it cannot.
    bool registerOnBus();
    // The items registered so far, each as "<bus name><object path>".
    QStringList items() const;
    // Sends a click on the last registered item at a place on the screen ("Activate") without
    // waiting for the answer; answers whether it went.
    bool activateLast(int x, int y);

    class Watcher;

private:
    QThread m_thread;
    Watcher *m_watcher;
};

// The object on the bus, in the fake's thread.
class FakeStatusNotifierWatcher::Watcher : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
public:
    QStringList items() const;
    bool isHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }

public slots:
    void RegisterStatusNotifierItem(const QString &serviceOrPath);
    void RegisterStatusNotifierHost(const QString &service);

signals:
    void StatusNotifierItemRegistered(const QString &item);
    void StatusNotifierItemUnregistered(const QString &item);
    void StatusNotifierHostRegistered();

private:
    mutable QMutex m_mutex;
    QStringList m_items;
};

} // namespace halvorane::test
