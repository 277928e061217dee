#pragma once
// One service of python3-dbusmock on this process's session bus, in a process of its own, so that
// the program's blocking calls are answered (or, once it is stalled, are not). Run the test on a
// session bus of its own (dbus-run-session).

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QProcess>
#include <QString>
#include <QVariant>

#include <functional>

namespace halvorane::test {

class DBusMock {
public:
    DBusMock(QString service, QString path, QString interface);
    ~DBusMock();
    DBusMock(const DBusMock &) = delete;
    DBusMock &operator=(const DBusMock &) = delete;

    // Starts the mock and waits until it owns its name; answers why it could not, or an empty text.
    QString start();
    // A method of the main interface whose Python `code` sets `ret` (dbusmock's AddMethod).
    bool addMethod(const QString &name, const QString &inSignature, const QString &outSignature, const QString &code);
    // A property of the main interface; the mock answers Get and takes Set.
    bool addProperty(const QString &name, const QVariant &value);
    // The property's value as the mock holds it now.
    QVariant property(const QString &name) const;
    // The mock stops answering anything (it sleeps inside a call) for the rest of its life.
    void stall();

private:
    QDBusMessage mockCall(const QString &method, const QVariantList &arguments) const;
    bool isRegistered() const;
    // Runs the event loop until `done` holds or `timeoutMs` has passed; `done` is asked again when
    // the service's name makes the watched `change` or the mock's process ends.
    void waitFor(QDBusServiceWatcher::WatchMode change, int timeoutMs, const std::function<bool()> &done);

    QString m_service;
    QString m_path;
    QString m_interface;
    QProcess m_process;
};

} // namespace halvorane::test
