/*
 * Answers D-Bus calls by hand through virtual objects: one handleMessage per service matches the
 * path, interface and member, then sends the reply itself. The portal fake answers a binding in
 * two steps, first a request path and then a Response signal, so the thread that owns it needs a
 * running event loop. The kglobalaccel fake keeps one table of components, actions and keys, which
 * calls change and presses read. Both handlers return true even for unknown calls, because they
 * have already sent an error for those.
 */
#include "support/FakeShortcutServices.h"

#include "Platform/KGlobalAccel.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QTimer>

namespace halvorane::test {

namespace {

const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");

QDBusMessage unknownMethod(const QDBusMessage &message) {
    return message.createErrorReply(QDBusError::UnknownMethod,
                                    QStringLiteral("No such method “%1”").arg(message.member()));
}

// Turns a unique bus name into a path element: ":1.42" becomes "1_42", since neither the colon nor
// the dot may stand in an object path. A client can derive the same element from its own name.
QString senderPart(const QDBusMessage &message) {
    QString sender = message.service().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return sender;
}

// A map off the wire can still be packed in a QDBusArgument, which toMap does not unpack, so that
// case is cast first.
QVariantMap mapIn(const QVariant &value) {
    if (value.metaType() == QMetaType::fromType<QDBusArgument>())
        return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
    return value.toMap();
}

QList<PortalShortcut> shortcutsIn(const QVariant &value) {
    return qdbus_cast<QList<PortalShortcut>>(value.value<QDBusArgument>());
}

} // namespace

FakeGlobalShortcutsPortal::FakeGlobalShortcutsPortal()
    : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                          QStringLiteral("halvorane-fake-shortcuts-portal"))) {
    // QtDBus can only marshal custom types it has been told of. Registering them here comes before
    // any reply that carries a list of shortcuts.
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
}

FakeGlobalShortcutsPortal::~FakeGlobalShortcutsPortal() {
    m_bus.unregisterObject(portalPath, QDBusConnection::UnregisterTree);
    m_bus.unregisterService(GlobalShortcutsPortal::service);
    QDBusConnection::disconnectFromBus(m_bus.name());
}

bool FakeGlobalShortcutsPortal::registerOnBus() {
    // SubPath also routes calls on paths below the portal's to handleMessage; without it a Close
    // on a session's path would not arrive.
    return m_bus.isConnected() && m_bus.registerVirtualObject(portalPath, this, QDBusConnection::SubPath) &&
           m_bus.registerService(GlobalShortcutsPortal::service);
}

// Introspection describes nothing, so clients have to call the methods by name without relying on
// it.
QString FakeGlobalShortcutsPortal::introspect(const QString &) const { return {}; }

void FakeGlobalShortcutsPortal::activate(const QString &id) {
    // Needs an open session: the field is empty before CreateSession and after Close, and an empty
    // string is not a valid object path.
    QDBusMessage signal =
        QDBusMessage::createSignal(portalPath, GlobalShortcutsPortal::interface, QStringLiteral("Activated"));
    signal << QVariant::fromValue(QDBusObjectPath(session)) << id << qulonglong(1) << QVariantMap();
    m_bus.send(signal);
}

// Answers the call with its request object, then (as a portal does) the request's Response.
void FakeGlobalShortcutsPortal::respond(const QDBusMessage &message, const QString &token, QVariantMap results) {
    // Sender ":1.42" with token "t1" gives the portal path followed by "/request/1_42/t1". A
    // client that knows its token can subscribe to that path before it calls.
    const QString request = portalPath + QStringLiteral("/request/") + senderPart(message) + QLatin1Char('/') + token;
    m_bus.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
    // The zero timer fires only once control is back in the event loop, so the reply always goes
    // out before the Response. The code is copied now, so changing responseCode later does not
    // affect this answer, and the context object cancels the timer if the fake is destroyed first.
    QTimer::singleShot(0, this, [this, request, results, code = responseCode] {
        QDBusMessage signal = QDBusMessage::createSignal(request, QStringLiteral("org.freedesktop.portal.Request"),
                                                         QStringLiteral("Response"));
        signal << code << results;
        m_bus.send(signal);
    });
}

bool FakeGlobalShortcutsPortal::handleMessage(const QDBusMessage &message, const QDBusConnection &) {
    const QString member = message.member();
    const QList<QVariant> arguments = message.arguments();
    if (message.path() != portalPath) {
        // Only the latest session's path is remembered, so closing an earlier one gets the
        // unknown-method error and is not recorded.
        if (member == QStringLiteral("Close") && message.path() == session) {
            calls << member;
            session.clear();
            m_bus.send(message.createReply());
            return true;
        }
        m_bus.send(unknownMethod(message));
        return true;
    }
    if (message.interface() == QStringLiteral("org.freedesktop.DBus.Properties") && member == QStringLiteral("Get")) {
        calls << member;
        // The property's name is not looked at: each one of this interface reads as 1. Get returns
        // a variant, hence the QDBusVariant wrapped inside the QVariant.
        if (arguments.value(0).toString() == GlobalShortcutsPortal::interface && hasGlobalShortcuts)
            m_bus.send(message.createReply(QVariant::fromValue(QDBusVariant(uint(1)))));
        else
            m_bus.send(message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("No such interface")));
        return true;
    }
    // Without the registry this call falls through to the unknown-method error and leaves no trace
    // in calls.
    if (message.interface() == GlobalShortcutsPortal::registryInterface && hasRegistry &&
        member == QStringLiteral("Register")) {
        calls << member;
        registeredAppID = arguments.value(0).toString();
        m_bus.send(message.createReply());
        return true;
    }
    if (message.interface() != GlobalShortcutsPortal::interface || !hasGlobalShortcuts) {
        m_bus.send(unknownMethod(message));
        return true;
    }
    // Binding answers the shortcuts offered, but those withheld, each with the trigger it asked for.
    const auto answer = [this](const QList<PortalShortcut> &shortcuts) {
        QList<PortalShortcut> bound;
        // Works on a copy, so offered keeps the properties exactly as the client sent them. A
        // preferred trigger "CTRL+F1" comes back as the description "CTRL+F1", or as an empty one
        // if the id is keyless; a withheld id is dropped even if it is keyless too.
        for (PortalShortcut shortcut : shortcuts)
            if (!withheld.contains(shortcut.id)) {
                shortcut.properties.insert(
                    QStringLiteral("trigger_description"),
                    keyless.contains(shortcut.id)
                        ? QString()
                        : shortcut.properties.value(QStringLiteral("preferred_trigger")).toString());
                bound.append(shortcut);
            }
        return bound;
    };
    if (member == QStringLiteral("CreateSession")) {
        calls << member;
        const QVariantMap options = mapIn(arguments.value(0));
        // The path is stored before the response goes out and whatever responseCode says: a
        // declined request still leaves session set and still carries its results. A second
        // CreateSession replaces the first path.
        session = portalPath + QStringLiteral("/session/") + senderPart(message) + QLatin1Char('/') +
                  options.value(QStringLiteral("session_handle_token")).toString();
        QVariantMap results{{QStringLiteral("session_handle"), session}};
        if (form == Form::createSession) {
            offered = shortcutsIn(options.value(QStringLiteral("shortcuts")));
            results.insert(QStringLiteral("shortcuts"), QVariant::fromValue(answer(offered)));
        }
        respond(message, options.value(QStringLiteral("handle_token")).toString(), results);
        return true;
    }
    if (member == QStringLiteral("BindShortcuts")) {
        calls << member;
        QVariantMap results;
        // In the other form the call is still recorded and answered, but without shortcuts, and
        // offered keeps what CreateSession brought.
        if (form == Form::bindShortcuts) {
            // The arguments are the session, the shortcuts, the parent window and the options,
            // hence the indexes 1 and 3. The session passed is not compared with the open one.
            offered = shortcutsIn(arguments.value(1));
            results.insert(QStringLiteral("shortcuts"), QVariant::fromValue(answer(offered)));
        }
        respond(message, mapIn(arguments.value(3)).value(QStringLiteral("handle_token")).toString(), results);
        return true;
    }
    m_bus.send(unknownMethod(message));
    return true;
}

FakeKGlobalAccel::FakeKGlobalAccel()
    : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("halvorane-fake-kglobalaccel"))) {
    qDBusRegisterMetaType<QList<int>>();
}

FakeKGlobalAccel::~FakeKGlobalAccel() {
    m_bus.unregisterObject(QStringLiteral("/kglobalaccel"));
    m_bus.unregisterObject(QStringLiteral("/component"), QDBusConnection::UnregisterTree);
    m_bus.unregisterService(KGlobalAccel::service);
    QDBusConnection::disconnectFromBus(m_bus.name());
}

bool FakeKGlobalAccel::registerOnBus() {
    // Actions are managed on one fixed object, while each component has its own path below
    // "/component", so only the second registration needs SubPath.
    return m_bus.isConnected() && m_bus.registerVirtualObject(QStringLiteral("/kglobalaccel"), this) &&
           m_bus.registerVirtualObject(QStringLiteral("/component"), this, QDBusConnection::SubPath) &&
           m_bus.registerService(KGlobalAccel::service);
}

void FakeKGlobalAccel::add(const QString &component, const QString &action, QList<int> keys) {
    // Replaces the keys of an action already there and creates the component when it is new.
    // Nothing checks whether another action holds the same key.
    m_actions[component].insert(action, std::move(keys));
}

QList<int> FakeKGlobalAccel::keys(const QString &component, const QString &action) const {
    // An unknown action and one without keys both answer an empty list; has tells them apart.
    return m_actions.value(component).value(action);
}

bool FakeKGlobalAccel::has(const QString &component, const QString &action) const {
    return m_actions.value(component).contains(action);
}

void FakeKGlobalAccel::press(int key) {
    // Reports each action that holds the key, so a key added to two actions sends two signals.
    for (auto component = m_actions.cbegin(); component != m_actions.cend(); ++component)
        for (auto action = component->cbegin(); action != component->cend(); ++action)
            if (action->contains(key))
                reportPressed(component.key(), action.key());
}

void FakeKGlobalAccel::reportPressed(const QString &component, const QString &action) {
    QDBusMessage signal = QDBusMessage::createSignal(KGlobalAccel::componentPath(component),
                                                     QStringLiteral("org.kde.kglobalaccel.Component"),
                                                     QStringLiteral("globalShortcutPressed"));
    signal << component << action << qlonglong(1);
    m_bus.send(signal);
}

QString FakeKGlobalAccel::introspect(const QString &) const { return {}; }

bool FakeKGlobalAccel::handleMessage(const QDBusMessage &message, const QDBusConnection &) {
    const QString member = message.member();
    const QList<QVariant> arguments = message.arguments();
    const QStringList id = arguments.value(0).toStringList();
    const QString component = id.value(0);
    const QString action = id.value(1);
    // Deferred in a lambda because only the two methods that set keys carry a list of integers as
    // their second argument.
    const auto keysArgument = [&] { return qdbus_cast<QList<int>>(arguments.value(1).value<QDBusArgument>()); };
    if (message.path().startsWith(QStringLiteral("/component/"))) {
        if (member != QStringLiteral("invokeShortcut")) {
            m_bus.send(unknownMethod(message));
            return true;
        }
        // Derives the path of each known component and compares it, rather than reading a name
        // back out of the path. The action is not looked up, so one that was never registered is
        // also recorded and reported; an unknown component still gets an empty reply.
        for (auto known = m_actions.cbegin(); known != m_actions.cend(); ++known)
            if (KGlobalAccel::componentPath(known.key()) == message.path()) {
                invoked << known.key() + QLatin1Char('/') + arguments.value(0).toString();
                reportPressed(known.key(), arguments.value(0).toString());
            }
        m_bus.send(message.createReply());
        return true;
    }
    // Handled before the rest because it passes component and action as two strings, where the
    // methods below pass one list holding both.
    if (member == QStringLiteral("unregister")) {
        calls << member + QLatin1Char(' ') + arguments.value(0).toString() + QLatin1Char('/') +
                     arguments.value(1).toString();
        // Answers true only if the action existed. Looking up an unknown component this way leaves
        // an empty entry for it in the table.
        const bool removed = m_actions[arguments.value(0).toString()].remove(arguments.value(1).toString()) > 0;
        m_bus.send(message.createReply(removed));
        return true;
    }
    calls << member + QLatin1Char(' ') + component + QLatin1Char('/') + action;
    if (member == QStringLiteral("doRegister")) {
        // Registering again must not wipe the keys an action already has, so only a new one starts
        // with an empty list.
        if (!has(component, action))
            add(component, action, {});
        m_bus.send(message.createReply());
    } else if (member == QStringLiteral("shortcut")) {
        m_bus.send(message.createReply(QVariant::fromValue(keys(component, action))));
    } else if (member == QStringLiteral("setForeignShortcut")) {
        // Unlike setShortcut, this takes the keys as they are, even ones held elsewhere, and does
        // not create an action that is missing.
        if (has(component, action))
            add(component, action, keysArgument());
        m_bus.send(message.createReply());
    } else if (member == QStringLiteral("setShortcut")) {
        // A key that another action holds stays with it.
        QList<int> set;
        // If another action holds 65, asking for 65 and 66 stores and answers only 66. The
        // action's own present keys do not count as held, so setting the same keys again keeps
        // them.
        for (int key : keysArgument()) {
            bool held = false;
            for (auto other = m_actions.cbegin(); other != m_actions.cend(); ++other)
                for (auto otherAction = other->cbegin(); otherAction != other->cend(); ++otherAction)
                    held |= (other.key() != component || otherAction.key() != action) && otherAction->contains(key);
            if (!held)
                set.append(key);
        }
        add(component, action, set);
        m_bus.send(message.createReply(QVariant::fromValue(set)));
    } else {
        m_bus.send(unknownMethod(message));
    }
    return true;
}

} // namespace halvorane::test
