/*
 * Talks to KDE's global shortcut service over D-Bus without blocking on the requests, which are
 * coroutines. Each request builds a message and hands it to one shared step that waits for the
 * reply and turns an error reply into a thrown failure; replies that carry keys are then unpacked
 * into a list of ints. Presses travel the other way, as D-Bus signals from a component's object,
 * and are passed on as a Qt signal only for components that were followed first.
 */
#include "Platform/KGlobalAccel.h"

#include "Platform/VirtualKeys.h"

#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusPendingReply>
#include <qcoro/qcorodbus.h>

namespace halvorane {

const QString KGlobalAccel::service = QStringLiteral("org.kde.kglobalaccel");

QString errorMessage(KGlobalAccelError kind, const QString &detail) {
    switch (kind) {
    case KGlobalAccelError::callFailed: return QStringLiteral("KDE's shortcut service refused the call: ") + detail;
    }
    return {};
}

QString errorMessage(KGlobalAccelError kind) { return errorMessage(kind, QString()); }

const char *errorDomain(KGlobalAccelError) { return "KGlobalAccelError"; }

namespace {

const QString objectPath = QStringLiteral("/kglobalaccel");
const QString interface = QStringLiteral("org.kde.KGlobalAccel");
const QString componentInterface = QStringLiteral("org.kde.kglobalaccel.Component");

// Keys stay what the service itself sets (present, not loaded from its saved settings).
constexpr uint setPresent = 2;
constexpr uint noAutoloading = 4;

QDBusMessage method(const QString &name) {
    return QDBusMessage::createMethodCall(KGlobalAccel::service, objectPath, interface, name);
}

// A reply without arguments gives an empty list, the same answer as for an action without keys.
// The check also guards constFirst, which must not be called on an empty list.
QList<int> keysOf(const QDBusMessage &reply) {
    if (reply.arguments().isEmpty())
        return {};
    return qdbus_cast<QList<int>>(reply.arguments().constFirst());
}

} // namespace

KGlobalAccel::KGlobalAccel(QDBusConnection bus, QObject *parent) : QObject(parent), m_bus(std::move(bus)) {
    qDBusRegisterMetaType<QList<int>>();
}

bool KGlobalAccel::isRunning(const QDBusConnection &bus) {
    const QDBusConnectionInterface *daemon = bus.interface();
    // The interface is null when the bus is not connected, and a failed query yields false, so
    // both count as not running. This query blocks until the bus answers.
    return daemon && daemon->isServiceRegistered(service).value();
}

QString KGlobalAccel::componentPath(const QString &component) {
    QString name = component;
    // isLetterOrNumber also accepts letters outside ASCII, which a D-Bus path cannot hold, hence
    // the second test. "a.b" becomes "/component/a_b", and so does "a-b": different components can
    // share a path.
    for (QChar &character : name)
        if (!character.isLetterOrNumber() || character.unicode() >= 0x7F)
            character = QLatin1Char('_');
    return QStringLiteral("/component/") + name;
}

std::optional<int> KGlobalAccel::qtKeys(quint32 keyCode, quint32 modifiers) {
    const std::optional<int> key = VirtualKeys::qtKey(keyCode);
    if (!key)
        return std::nullopt;
    // Qt's modifier bits lie above its key values, so both fit in one int: Qt::Key_A (0x41) with
    // control and shift gives 0x41 | 0x04000000 | 0x02000000 = 0x06000041. Other bits in the mask
    // are ignored.
    int combined = *key;
    if (modifiers & ModifierMask::control)
        combined |= Qt::ControlModifier;
    if (modifiers & ModifierMask::option)
        combined |= Qt::AltModifier;
    if (modifiers & ModifierMask::shift)
        combined |= Qt::ShiftModifier;
    if (modifiers & ModifierMask::command)
        combined |= Qt::MetaModifier;
    return combined;
}

QCoro::Task<QDBusMessage> KGlobalAccel::call(QDBusMessage message) {
    const QDBusMessage reply = co_await m_bus.asyncCall(message);
    if (reply.type() == QDBusMessage::ErrorMessage)
        throw KGlobalAccelFailure(KGlobalAccelError::callFailed,
                                  reply.errorName() + QStringLiteral(": ") + reply.errorMessage());
    co_return reply;
}

QCoro::Task<void> KGlobalAccel::doRegister(ActionID action) {
    QDBusMessage message = method(QStringLiteral("doRegister"));
    message << action.list();
    co_await call(message);
}

QCoro::Task<QList<int>> KGlobalAccel::setShortcut(ActionID action, QList<int> keys) {
    QDBusMessage message = method(QStringLiteral("setShortcut"));
    // The list is wrapped in a QVariant to go out as one array argument; the flags follow as one
    // unsigned value, 2 | 4 = 6.
    message << action.list() << QVariant::fromValue(keys) << (setPresent | noAutoloading);
    const QDBusMessage reply = co_await call(message);
    co_return keysOf(reply);
}

QCoro::Task<QList<int>> KGlobalAccel::shortcut(ActionID action) {
    QDBusMessage message = method(QStringLiteral("shortcut"));
    message << action.list();
    const QDBusMessage reply = co_await call(message);
    co_return keysOf(reply);
}

QCoro::Task<void> KGlobalAccel::setForeignShortcut(ActionID action, QList<int> keys) {
    QDBusMessage message = method(QStringLiteral("setForeignShortcut"));
    message << action.list() << QVariant::fromValue(keys);
    co_await call(message);
}

QCoro::Task<void> KGlobalAccel::unregister(QString component, QString action) {
    QDBusMessage message = method(QStringLiteral("unregister"));
    message << component << action;
    co_await call(message);
}

QCoro::Task<void> KGlobalAccel::invokeShortcut(QString component, QString action) {
    // This call goes to the component's own object and interface, so the method helper, which
    // addresses the service's main object, does not fit.
    QDBusMessage message = QDBusMessage::createMethodCall(service, componentPath(component), componentInterface,
                                                          QStringLiteral("invokeShortcut"));
    message << action;
    co_await call(message);
}

void KGlobalAccel::follow(const QString &component) {
    if (m_followed.contains(component))
        return;
    m_followed.append(component);
    // The slot is matched by its text at run time, so a change to the parameters of onPressed must
    // be repeated here.
    m_bus.connect(service, componentPath(component), componentInterface, QStringLiteral("globalShortcutPressed"), this,
                  SLOT(onPressed(QString, QString, qlonglong)));
}

void KGlobalAccel::onPressed(const QString &component, const QString &action, qlonglong) {
    if (m_followed.contains(component))
        emit pressed(component, action);
}

} // namespace halvorane
