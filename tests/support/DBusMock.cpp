#include "support/DBusMock.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QThread>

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
    m_process.kill();
    m_process.waitForFinished();
    // The next mock of the same name must not find this one's name still taken.
    const QDeadlineTimer deadline(5000);
    while (QDBusConnection::sessionBus().interface()->isServiceRegistered(m_service) && !deadline.hasExpired())
        QThread::msleep(10);
}

QString DBusMock::start() {
    m_process.start(python, {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--session"), m_service,
                             m_path, m_interface});
    if (!m_process.waitForStarted())
        return QStringLiteral("python3-dbusmock did not start: ") + m_process.errorString();
    const QDeadlineTimer deadline(10000);
    while (!QDBusConnection::sessionBus().interface()->isServiceRegistered(m_service)) {
        if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
            return QStringLiteral("python3-dbusmock did not take ") + m_service;
        m_process.waitForFinished(20); // a bounded wait for the mock to come up
    }
    return {};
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
    return mockCall(QStringLiteral("AddProperty"), {m_interface, name, QVariant::fromValue(QDBusVariant(value))})
               .type() == QDBusMessage::ReplyMessage;
}

QVariant DBusMock::property(const QString &name) const {
    QDBusMessage get = QDBusMessage::createMethodCall(
        m_service, m_path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << m_interface << name;
    const QDBusMessage reply = QDBusConnection::sessionBus().call(get);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

void DBusMock::stall() {
    const QString stallInterface = QStringLiteral("app.halvorane.Test.Stall");
    mockCall(QStringLiteral("AddMethod"),
             {stallInterface, QStringLiteral("Stall"), QString(), QString(), QStringLiteral("time.sleep(3600)")});
    QDBusMessage call = QDBusMessage::createMethodCall(m_service, m_path, stallInterface, QStringLiteral("Stall"));
    call.setAutoStartService(false);
    QDBusConnection::sessionBus().call(call, QDBus::NoBlock);
}

} // namespace halvorane::test
