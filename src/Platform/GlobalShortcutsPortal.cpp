/*
 * Registers global shortcuts with the desktop portal over D-Bus and passes on their presses and
 * releases. Every portal request follows one path: subscribe to the Response signal of a predicted
 * request object, send the call, then wait for the answer with a time limit. Binding runs that
 * path for CreateSession and, unless the session's answer already lists the shortcuts, again for
 * BindShortcuts. The session path kept from the first answer decides which signals are forwarded
 * and what is closed. As the object may be destroyed during a wait, each coroutine checks a
 * QPointer before it uses members again.
 */
#include "Platform/GlobalShortcutsPortal.h"

#include "Platform/VirtualKeys.h"

#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QKeySequence>
#include <QPointer>
#include <qcoro/qcorodbus.h>
#include <qcoro/qcorosignal.h>

namespace halvorane {

const QString GlobalShortcutsPortal::service = QStringLiteral("org.freedesktop.portal.Desktop");
const QString GlobalShortcutsPortal::objectPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString GlobalShortcutsPortal::interface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString GlobalShortcutsPortal::registryInterface = QStringLiteral("org.freedesktop.host.portal.Registry");
// One session at a time, closed before the next: the same token every time. A portal that knows no
// app id for the program (xdg-desktop-portal 1.16 on KDE) names the program's shortcuts by it in
// the desktop's settings.
const QString GlobalShortcutsPortal::defaultSessionToken = QStringLiteral("halvorane");

// Writing and reading must keep the same fields in the same order, as Qt derives the D-Bus
// signature from what is written here.
QDBusArgument &operator<<(QDBusArgument &argument, const PortalShortcut &shortcut) {
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, PortalShortcut &shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

bool PortalShortcut::hasKey() const {
    const auto trigger = properties.constFind(QStringLiteral("trigger_description"));
    // A shortcut without the description counts as having a key; only one that is present and
    // empty says that none is assigned.
    return trigger == properties.cend() || !trigger->toString().isEmpty();
}

QString errorMessage(PortalError kind, const QString &detail) {
    switch (kind) {
    // The detail is used by the first two cases; the others have a fixed text and ignore it.
    case PortalError::unavailable: return QStringLiteral("The desktop portal has no global shortcuts: ") + detail;
    case PortalError::callFailed: return QStringLiteral("The desktop portal refused the call: ") + detail;
    case PortalError::refused: return QStringLiteral("The desktop portal couldn't set up the shortcuts");
    case PortalError::cancelled: return QStringLiteral("The shortcuts were declined on the desktop");
    case PortalError::noAnswer: return QStringLiteral("The desktop portal didn't answer");
    }
    return {};
}

QString errorMessage(PortalError kind) { return errorMessage(kind, QString()); }

const char *errorDomain(PortalError) { return "PortalError"; }

namespace {

const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString sessionInterface = QStringLiteral("org.freedesktop.portal.Session");

// The errors a bus answers for a service, object, interface or method that is not there.
bool isMissing(const QDBusError &error) {
    switch (error.type()) {
    case QDBusError::ServiceUnknown:
    case QDBusError::UnknownObject:
    case QDBusError::UnknownInterface:
    case QDBusError::UnknownMethod:
    case QDBusError::UnknownProperty:
    // Some D-Bus implementations answer InvalidArgs when a property is asked of an interface they
    // do not have.
    case QDBusError::InvalidArgs: return true;
    default: return false;
    }
}

QDBusMessage registerCall(const QString &appID) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(GlobalShortcutsPortal::service, GlobalShortcutsPortal::objectPath,
                                       GlobalShortcutsPortal::registryInterface, QStringLiteral("Register"));
    call << appID << QVariantMap();
    return call;
}

QDBusMessage versionCall() {
    QDBusMessage call =
        QDBusMessage::createMethodCall(GlobalShortcutsPortal::service, GlobalShortcutsPortal::objectPath,
                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << GlobalShortcutsPortal::interface << QStringLiteral("version");
    return call;
}

QString errorText(const QDBusError &error) { return error.name() + QStringLiteral(": ") + error.message(); }

// A path answered as an object path or, by older portals, as a text.
QString pathOf(const QVariant &value) {
    if (value.metaType() == QMetaType::fromType<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    return value.toString();
}

QList<PortalShortcut> shortcutsOf(const QVariant &value) {
    // A nested list from the bus arrives still packed as a QDBusArgument and is unpacked by the
    // operators above; otherwise the value is taken as the finished list.
    if (value.metaType() == QMetaType::fromType<QDBusArgument>())
        return qdbus_cast<QList<PortalShortcut>>(value.value<QDBusArgument>());
    return value.value<QList<PortalShortcut>>();
}

// Catches a request's Response, also one that arrives before the caller waits for it.
class ResponseCatcher : public QObject {
    Q_OBJECT
public:
    std::optional<std::pair<uint, QVariantMap>> answer;

signals:
    void answered();

public slots:
    // Qt finds this slot at run time by its text, so name and parameter types must match the SLOT
    // text in the request method.
    void Response(uint code, const QVariantMap &results) {
        // The first answer stays; a later one neither replaces it nor signals again.
        if (answer)
            return;
        answer = std::pair(code, results);
        emit answered();
    }
};

} // namespace

struct GlobalShortcutsPortal::Response {
    QVariantMap results;
};

GlobalShortcutsPortal::GlobalShortcutsPortal(QDBusConnection bus, QString appID, QString sessionToken, QObject *parent)
    : QObject(parent), m_bus(std::move(bus)), m_appID(std::move(appID)), m_sessionToken(std::move(sessionToken)) {
    // The types must be known to Qt D-Bus before a list of shortcuts can be sent or unpacked.
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
    // The bus finds the slots' types by name, known only once registered.
    qRegisterMetaType<QDBusObjectPath>();
    // These subscriptions cover every session the portal signals to this connection; the slots
    // pick out the current one.
    m_bus.connect(service, objectPath, interface, QStringLiteral("Activated"), this,
                  SLOT(onActivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    m_bus.connect(service, objectPath, interface, QStringLiteral("Deactivated"), this,
                  SLOT(onDeactivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
}

GlobalShortcutsPortal::~GlobalShortcutsPortal() { close(); }

QString GlobalShortcutsPortal::preferredTrigger(quint32 keyCode, quint32 modifiers) {
    const std::optional<int> key = VirtualKeys::qtKey(keyCode);
    // A key code without a Qt key gives an empty text, also when modifiers are set.
    if (!key)
        return {};
    QString trigger;
    constexpr std::pair<quint32, const char *> names[] = {{ModifierMask::control, "CTRL+"},
                                                          {ModifierMask::option, "ALT+"},
                                                          {ModifierMask::shift, "SHIFT+"},
                                                          {ModifierMask::command, "LOGO+"}};
    // The modifiers come in table order whatever the mask: control and shift with the K key give
    // "CTRL+SHIFT+K".
    for (const auto &[mask, name] : names)
        if (modifiers & mask)
            trigger += QLatin1String(name);
    return trigger + QKeySequence(*key).toString(QKeySequence::PortableText);
}

// The counter never goes back, so each request of this object gets its own token: "halvorane1",
// then "halvorane2" with the default session token.
QString GlobalShortcutsPortal::nextToken() { return m_sessionToken + QString::number(++m_tokens); }

QString GlobalShortcutsPortal::requestPath(const QString &token) const {
    // The portal builds request paths from the caller's bus name: ":1.42" loses its colon and
    // becomes "1_42", so the path ends in "/request/1_42/halvorane1".
    QString sender = m_bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return objectPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
}

// The host registry takes one id per connection, before any other call of the portal; a portal
// without it names the program itself.
QCoro::Task<void> GlobalShortcutsPortal::registerAppOnce() {
    if (m_appRegistered)
        co_return;
    // Set before the wait, so that a call made meanwhile does not register again; its messages
    // still follow this one on the same connection.
    m_appRegistered = true;
    // The result is not looked at: an error here does not stop the calls that follow.
    co_await m_bus.asyncCall(registerCall(m_appID));
}

QCoro::Task<uint> GlobalShortcutsPortal::version() {
    QPointer self(this);
    co_await registerAppOnce();
    if (!self)
        throw PortalFailure(PortalError::noAnswer);
    const QDBusPendingReply<QDBusVariant> reply = co_await m_bus.asyncCall(versionCall());
    // A missing service or interface is told apart from a call that failed for another reason,
    // such as a time-out.
    if (reply.isError())
        throw PortalFailure(isMissing(reply.error()) ? PortalError::unavailable : PortalError::callFailed,
                            errorText(reply.error()));
    co_return reply.value().variant().toUInt();
}

bool GlobalShortcutsPortal::answers(QDBusConnection bus, const QString &appID, std::chrono::milliseconds timeout) {
    // Registration goes first here too, its result ignored. Both calls block, so the answer can
    // take up to twice the time-out.
    bus.call(registerCall(appID), QDBus::Block, int(timeout.count()));
    return bus.call(versionCall(), QDBus::Block, int(timeout.count())).type() == QDBusMessage::ReplyMessage;
}

QCoro::Task<GlobalShortcutsPortal::Response> GlobalShortcutsPortal::request(QDBusMessage call, QString token) {
    QPointer self(this);
    // A copy of the connection, and a catcher held by the coroutine itself, keep working if the
    // portal object is destroyed during a wait.
    QDBusConnection bus = m_bus;
    ResponseCatcher catcher;
    QString path = requestPath(token);
    const QString responseSlot = QStringLiteral("Response");
    const auto follow = [&](const QString &requestObject) {
        return bus.connect(service, requestObject, requestInterface, responseSlot, &catcher,
                           SLOT(Response(uint, QVariantMap)));
    };
    // Subscribed before the call is sent, since the Response may arrive ahead of the method's own
    // reply and would be lost.
    follow(path);
    const QDBusPendingReply<QDBusObjectPath> reply = co_await bus.asyncCall(call);
    if (reply.isError())
        throw PortalFailure(PortalError::callFailed, errorText(reply.error()));
    // Nothing needs to move when the answer has already come in on the predicted path.
    if (const QString handle = reply.value().path(); handle != path && !catcher.answer) {
        bus.disconnect(service, path, requestInterface, responseSlot, &catcher, SLOT(Response(uint, QVariantMap)));
        path = handle; // a portal older than request tokens names its own request object
        follow(path);
    }
    // Waiting after the answer is in would run to the time-out, as the signal is emitted once.
    if (!catcher.answer)
        co_await qCoro(&catcher, &ResponseCatcher::answered, std::chrono::milliseconds(responseTimeoutMs));
    // A destroyed portal object and a wait that ran out both end as noAnswer.
    if (!self || !catcher.answer)
        throw PortalFailure(PortalError::noAnswer);
    // The portal's response codes: 0 is success, 1 means the user cancelled, and any other value
    // ends as refused.
    const uint code = catcher.answer->first;
    if (code == 1)
        throw PortalFailure(PortalError::cancelled);
    if (code != 0)
        throw PortalFailure(PortalError::refused);
    Response response{catcher.answer->second};
    co_return response;
}

QCoro::Task<QList<PortalShortcut>> GlobalShortcutsPortal::bind(QList<PortalShortcut> shortcuts) {
    QPointer self(this);
    co_await registerAppOnce();
    if (!self)
        throw PortalFailure(PortalError::noAnswer);
    // The Close message is sent without waiting, yet reaches the portal before the CreateSession
    // below that reuses the session token, because a connection keeps its messages in order.
    close();
    const QString token = nextToken();
    // The shortcuts go along with the session for backends that take them there; the answer shows
    // whether this one did.
    QVariantMap options{{QStringLiteral("handle_token"), token},
                        {QStringLiteral("session_handle_token"), m_sessionToken},
                        {QStringLiteral("shortcuts"), QVariant::fromValue(shortcuts)}};
    QDBusMessage create =
        QDBusMessage::createMethodCall(service, objectPath, interface, QStringLiteral("CreateSession"));
    create << options;
    const Response created = co_await request(create, token);
    if (!self)
        throw PortalFailure(PortalError::noAnswer);
    // From here on signals of this session are forwarded. The path stays set if the binding below
    // fails, so the next bind or the destructor closes the session.
    m_session = pathOf(created.results.value(QStringLiteral("session_handle")));
    if (created.results.contains(QStringLiteral("shortcuts")))
        co_return shortcutsOf(created.results.value(QStringLiteral("shortcuts")));

    // A second request needs a token of its own, or its object path would be that of the first.
    const QString bindToken = nextToken();
    QDBusMessage bindCall =
        QDBusMessage::createMethodCall(service, objectPath, interface, QStringLiteral("BindShortcuts"));
    bindCall << QVariant::fromValue(QDBusObjectPath(m_session)) << QVariant::fromValue(shortcuts) << QString()
             << QVariantMap{{QStringLiteral("handle_token"), bindToken}};
    const Response bound = co_await request(bindCall, bindToken);
    if (!self)
        throw PortalFailure(PortalError::noAnswer);
    const QList<PortalShortcut> answered = shortcutsOf(bound.results.value(QStringLiteral("shortcuts")));
    // A backend that took the shortcuts with the session answers none here.
    if (answered.isEmpty())
        co_return shortcuts;
    co_return answered;
}

void GlobalShortcutsPortal::close() {
    if (m_session.isEmpty())
        return;
    // Does not wait for a reply, so the destructor is not held up by a portal that hangs.
    m_bus.call(QDBusMessage::createMethodCall(service, m_session, sessionInterface, QStringLiteral("Close")),
               QDBus::NoBlock);
    // With the path cleared, a second close does nothing and late signals of the old session are
    // dropped.
    m_session.clear();
}

void GlobalShortcutsPortal::onActivated(const QDBusObjectPath &session, const QString &id, qulonglong,
                                        const QVariantMap &) {
    // Signals of another session are ignored, and so are all of them while no session is open.
    if (!m_session.isEmpty() && session.path() == m_session)
        emit activated(id);
}

void GlobalShortcutsPortal::onDeactivated(const QDBusObjectPath &session, const QString &id, qulonglong,
                                          const QVariantMap &) {
    if (!m_session.isEmpty() && session.path() == m_session)
        emit deactivated(id);
}

} // namespace halvorane

#include "GlobalShortcutsPortal.moc"
