#pragma once
// The desktop's shortcut services as a test sets them up, each on a session-bus connection of its
// own: the desktop portal's GlobalShortcuts (either form of binding, with or without the host
// registry, or a backend without global shortcuts) and KDE's kglobalaccel (components, actions,
// keys and presses). Both record the calls they take. Run such a test on a session bus of its own.

#include "Platform/GlobalShortcutsPortal.h"

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QMap>
#include <QStringList>

namespace halvorane::test {

class FakeGlobalShortcutsPortal : public QDBusVirtualObject {
    Q_OBJECT
public:
    // Where the shortcuts are bound: in CreateSession's options (answered in its results) or by
    // BindShortcuts (CreateSession's options then carry none of use).
    enum class Form { createSession, bindShortcuts };

    Form form = Form::bindShortcuts;
    bool hasRegistry = false;
    bool hasGlobalShortcuts = true;
    uint responseCode = 0; // 0 bound, 1 declined by the user, 2 failed
    QStringList withheld;  // ids the desktop leaves out of its answer
    QStringList keyless;   // ids it answers with an empty trigger (no key: another action holds it)

    // The calls in order ("Register", "Get", "CreateSession", "BindShortcuts", "Close").
    QStringList calls;
    QString registeredAppID;
    QList<PortalShortcut> offered; // the shortcuts of the last binding
    QString session;               // the open session's object path

    FakeGlobalShortcutsPortal();
    ~FakeGlobalShortcutsPortal() override;

    bool registerOnBus();
    // The desktop reports a press of the shortcut with that id in the open session.
    void activate(const QString &id);

    QString introspect(const QString &path) const override;
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;

private:
    void respond(const QDBusMessage &message, const QString &token, QVariantMap results);

    QDBusConnection m_bus;
};

class FakeKGlobalAccel : public QDBusVirtualObject {
    Q_OBJECT
public:
    // The calls in order, each as its method and its component/action ("setShortcut
    // app.halvorane.Halvorane/switchToMac").
    QStringList calls;
    QStringList invoked; // "component/action" of each invokeShortcut

    FakeKGlobalAccel();
    ~FakeKGlobalAccel() override;

    bool registerOnBus();
    // An action with keys, as another program registered it.
    void add(const QString &component, const QString &action, QList<int> keys);
    QList<int> keys(const QString &component, const QString &action) const;
    bool has(const QString &component, const QString &action) const;
    // The key is pressed: the action holding it is reported on its component's object.
    void press(int key);

    QString introspect(const QString &path) const override;
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;

private:
    void reportPressed(const QString &component, const QString &action);

    QDBusConnection m_bus;
    QMap<QString, QMap<QString, QList<int>>> m_actions; // by component, then action
};

} // namespace halvorane::test
