#pragma once
// A client of the desktop portal's global shortcuts ("org.freedesktop.portal.GlobalShortcuts"):
// one session that holds the program's shortcuts, and the presses the desktop reports for them.
// Older backends (KDE Plasma 5.27) take the shortcuts in CreateSession's options and answer them
// in its results; newer ones (Plasma 6, GNOME 48 and later) bind them through BindShortcuts. A
// portal that names programs outside a sandbox by a registered app id (its host registry) gets the
// program's id first. Requests are answered by a Response signal on their request object. Main
// thread.

#include "Platform/Error.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <chrono>
#include <qcoro/qcorotask.h>

namespace halvorane {

// One shortcut as the portal carries it, (sa{sv}): its id and "description", "preferred_trigger"
// (asked) or "trigger_description" (answered).
struct PortalShortcut {
    QString id;
    QVariantMap properties;

    // Whether the desktop's answer leaves the shortcut a key: an empty "trigger_description" has
    // none (KDE: another action holds the key).
    bool hasKey() const;

    bool operator==(const PortalShortcut &) const = default;
};
QDBusArgument &operator<<(QDBusArgument &argument, const PortalShortcut &shortcut);
const QDBusArgument &operator>>(const QDBusArgument &argument, PortalShortcut &shortcut);

// Why the portal did not bind the shortcuts; `callFailed` and `refused` carry the portal's answer.
enum class PortalError { unavailable, callFailed, refused, cancelled, noAnswer };
QString errorMessage(PortalError kind, const QString &detail);
QString errorMessage(PortalError kind);
const char *errorDomain(PortalError kind);
using PortalFailure = TypedError<PortalError>;

class GlobalShortcutsPortal : public QObject {
    Q_OBJECT
public:
    static const QString service;
    static const QString objectPath;
    static const QString interface;
    static const QString registryInterface;
    // How long the portal may take to answer a request; a user choosing in the desktop's dialog
    // stays well within it.
    static constexpr int responseTimeoutMs = 300'000;

    static const QString defaultSessionToken;

    // `appID`: the installed ".desktop" file's name without its suffix; `sessionToken` names the
    // session and its requests, one of its own for each client on the same connection.
    GlobalShortcutsPortal(QDBusConnection bus, QString appID, QString sessionToken = defaultSessionToken,
                          QObject *parent = nullptr);
    ~GlobalShortcutsPortal() override;

    // The interface's version; throws `PortalFailure` (`unavailable`) when the portal or its
    // backend lacks global shortcuts.
    QCoro::Task<uint> version();
    // Whether the portal has global shortcuts, waited for up to `timeout`: for a choice made before
    // the event loop runs. The program's id is registered first, as for any other call.
    static bool answers(QDBusConnection bus, const QString &appID, std::chrono::milliseconds timeout);
    // Binds the shortcuts in a new session (the one before is closed) and answers those the
    // desktop bound; throws `PortalFailure`.
    QCoro::Task<QList<PortalShortcut>> bind(QList<PortalShortcut> shortcuts);
    // Closes the session: the desktop lets go of its shortcuts.
    void close();

    // The shortcut's trigger in the form the portal asks for ("CTRL+ALT+LOGO+M"): Ctrl, Alt,
    // Shift and Super (LOGO) of the key-code space's modifier mask, then the key's name; empty
    // for a key without a name.
    static QString preferredTrigger(quint32 keyCode, quint32 modifiers);

signals:
    void activated(const QString &id);
    void deactivated(const QString &id);

private slots:
    void onActivated(const QDBusObjectPath &session, const QString &id, qulonglong timestamp,
                     const QVariantMap &options);
    void onDeactivated(const QDBusObjectPath &session, const QString &id, qulonglong timestamp,
                       const QVariantMap &options);

private:
    struct Response;
    QCoro::Task<void> registerAppOnce();
    QCoro::Task<Response> request(QDBusMessage call, QString token);
    QCoro::Task<QString> createSession(QList<PortalShortcut> shortcuts, QVariantMap *results);
    QString nextToken();
    QString requestPath(const QString &token) const;

    QDBusConnection m_bus;
    QString m_appID;
    QString m_sessionToken;
    bool m_appRegistered = false;
    QString m_session;
    quint32 m_tokens = 0;
};

} // namespace halvorane

Q_DECLARE_METATYPE(halvorane::PortalShortcut)
