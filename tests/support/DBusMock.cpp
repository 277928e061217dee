/*
 * Runs python3-dbusmock as a child process that owns a service name on the session bus, and shapes
 * it through calls to its control interface. start has to succeed before methods or properties are
 * added, because those calls go to the running mock and wait for its reply. Starting and stopping
 * share one waiting routine, which looks again whenever the name changes owner or the process
 * ends.
 */
#include "support/DBusMock.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QEventLoop>
#include <QTimer>

namespace halvorane::test {

namespace {
// Debian's interpreter, which python3-dbusmock installs into (another python3 may come first on
// the PATH).
const QString python = QStringLiteral("/usr/bin/python3");
const QString mockInterface = QStringLiteral("org.freedesktop.DBus.Mock");
} // namespace

DBusMock::DBusMock(QString service, QString path, QString interface)
    : m_service(std::move(service)), m_path(std::move(path)), m_interface(std::move(interface)) {
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

DBusMock::~DBusMock() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    // A kill also ends a mock that is stuck in the sleep stall gave it.
    m_process.kill();
    // The next mock of the same name must not find this one's name still taken.
    waitFor(QDBusServiceWatcher::WatchForUnregistration, 5000,
            [this] { return m_process.state() == QProcess::NotRunning && !isRegistered(); });
}

QString DBusMock::start() {
    m_process.start(python, {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--session"), m_service,
                             m_path, m_interface});
    if (!m_process.waitForStarted())
        return QStringLiteral("python3-dbusmock did not start: ") + m_process.errorString();
    // Ends early if the process dies, instead of using up the 10 seconds; the check below then
    // tells the two outcomes apart.
    waitFor(QDBusServiceWatcher::WatchForRegistration, 10000,
            [this] { return m_process.state() == QProcess::NotRunning || isRegistered(); });
    if (!isRegistered())
        return QStringLiteral("python3-dbusmock did not take ") + m_service;
    return {};
}

bool DBusMock::isRegistered() const {
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(m_service);
}

void DBusMock::waitFor(QDBusServiceWatcher::WatchMode change, int timeoutMs, const std::function<bool()> &done) {
    // The watcher is in place before the first look, so a change between the two is not missed.
    const QDBusServiceWatcher watcher(m_service, QDBusConnection::sessionBus(), change);
    QEventLoop loop;
    const auto check = [&] {
        if (done())
            loop.quit();
    };
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceOwnerChanged, &loop, check);
    QObject::connect(&m_process, &QProcess::finished, &loop, check);
    // A timeout only ends the loop and reports nothing, so callers look at the state themselves.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    // Skipped if the condition already holds: quitting a loop that has not started has no effect,
    // and it would then run until the timeout.
    if (!done())
        loop.exec();
}

QDBusMessage DBusMock::mockCall(const QString &method, const QVariantList &arguments) const {
    QDBusMessage call = QDBusMessage::createMethodCall(m_service, m_path, mockInterface, method);
    call.setArguments(arguments);
    return QDBusConnection::sessionBus().call(call);
}

bool DBusMock::addMethod(const QString &name, const QString &inSignature, const QString &outSignature,
                         const QString &code) {
    return mockCall(QStringLiteral("AddMethod"), {m_interface, name, inSignature, outSignature, code}).type() ==
           QDBusMessage::ReplyMessage;
}

bool DBusMock::addProperty(const QString &name, const QVariant &value) {
    // The wrapper sends the value as a D-Bus variant rather than as its own bare type.
    return mockCall(QStringLiteral("AddProperty"), {m_interface, name, QVariant::fromValue(QDBusVariant(value))})
               .type() == QDBusMessage::ReplyMessage;
}

QVariant DBusMock::property(const QString &name) const {
    QDBusMessage get = QDBusMessage::createMethodCall(
        m_service, m_path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << m_interface << name;
    const QDBusMessage reply = QDBusConnection::sessionBus().call(get);
    // An error reply gives an invalid QVariant, for example when the property does not exist.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

// Makes the mock sleep for an hour inside a method call, so it keeps its name but answers nothing
// more. The method sits on an interface of its own, apart from the mocked one.
void DBusMock::stall() {
    const QString stallInterface = QStringLiteral("app.halvorane.Test.Stall");
    mockCall(QStringLiteral("AddMethod"),
             {stallInterface, QStringLiteral("Stall"), QString(), QString(), QStringLiteral("time.sleep(3600)")});
    QDBusMessage call = QDBusMessage::createMethodCall(m_service, m_path, stallInterface, QStringLiteral("Stall"));
    call.setAutoStartService(false);
    // Sent without waiting, since the reply would not come within the test.
    QDBusConnection::sessionBus().call(call, QDBus::NoBlock);
}

} // namespace halvorane::test
