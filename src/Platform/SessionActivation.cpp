/*
 * Claims a well-known name on the session bus and serves the exported slots there, while the
 * static call lets another process reach whoever holds that name. `publish` puts up the object
 * before the name, and the destructor takes them down in the reverse order. An incoming `Activate`
 * becomes a signal, while `PerformAction` goes to the `onAction` callback, whose text travels back
 * as a D-Bus error.
 */
#include "Platform/SessionActivation.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>

namespace halvorane {

const QString SessionActivation::serviceName = QStringLiteral("app.halvorane.Halvorane");
const QString SessionActivation::objectPath = QStringLiteral("/app/halvorane/Halvorane");

SessionActivation::SessionActivation(QObject *parent) : QObject(parent) {}

SessionActivation::~SessionActivation() {
    if (!m_published)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterService(serviceName);
    bus.unregisterObject(objectPath);
}

std::optional<QString> SessionActivation::publish() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return QStringLiteral("no session bus: ") + bus.lastError().message();
    // Exports just the slots marked Q_SCRIPTABLE. Registered ahead of the name, so a caller that
    // finds the name finds the object too.
    if (!bus.registerObject(objectPath, this, QDBusConnection::ExportScriptableSlots))
        return QStringLiteral("the object ") + objectPath + QStringLiteral(" is taken");
    // Set before the name is requested, so the destructor also removes the object when the name
    // turns out to be taken.
    m_published = true;
    if (!bus.registerService(serviceName))
        return QStringLiteral("the name ") + serviceName + QStringLiteral(" is taken: ") + bus.lastError().message();
    return std::nullopt;
}

void SessionActivation::Activate() { emit activationRequested(); }

void SessionActivation::PerformAction(const QString &name) {
    const std::optional<QString> problem =
        onAction ? onAction(name) : std::optional<QString>(QStringLiteral("actions are not taken yet"));
    // No text means success, and Qt then sends the empty reply itself. An error reply needs a
    // D-Bus call in progress.
    if (problem)
        sendErrorReply(QDBusError::Failed, *problem);
}

std::optional<QDBusError> SessionActivation::callRunningCopy(const QString &method, const QVariantList &arguments,
                                                             std::chrono::milliseconds timeout) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return bus.lastError();
    QDBusMessage call = QDBusMessage::createMethodCall(serviceName, objectPath, serviceName, method);
    call.setArguments(arguments);
    call.setAutoStartService(false);
    const QDBusMessage reply = bus.call(call, QDBus::Block, int(timeout.count()));
    if (reply.type() == QDBusMessage::ErrorMessage)
        return QDBusError(reply);
    return std::nullopt;
}

QString SessionActivation::errorText(const QDBusError &error) {
    return error.name() + QStringLiteral(": ") + error.message();
}

} // namespace halvorane
