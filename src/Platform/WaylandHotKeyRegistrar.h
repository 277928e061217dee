#pragma once
// Wayland: no client sees another's keys, so the shortcuts go to the desktop's shortcut service:
// the GlobalShortcuts portal where its backend has it, else KDE's kglobalaccel on KDE. Without
// either every registration fails with `noShortcutService`, and the user binds the keys in the
// desktop's keyboard settings to the program's command line. The service is asked at creation
// and answers later, and so does the binding: a registration answers `noErr` at once and a later
// refusal reaches the failure handler. The desktop's own shortcuts are read as on X11.

#include "Platform/GlobalShortcutsPortal.h"
#include "Platform/HotKeyRegistrar.h"
#include "Platform/KGlobalAccel.h"

#include <QDBusConnection>
#include <QMap>
#include <QObject>

namespace halvorane {

class WaylandHotKeyRegistrar : public QObject, public HotKeyRegistrar {
    Q_OBJECT
public:
    enum class Service { probing, portal, kglobalaccel, none };

    // `appID`: the installed ".desktop" file's name without its suffix, also the kglobalaccel
    // component; `appName` its name shown there; `onKDE`: kglobalaccel may serve.
    WaylandHotKeyRegistrar(QDBusConnection bus, QString appID, QString appName, bool onKDE, QObject *parent = nullptr);
    ~WaylandHotKeyRegistrar() override;

    int installEventHandler(Handler handler) override;
    Registration registerEventHotKey(quint32 keyCode, quint32 modifiers, HotKeyID id) override;
    void unregisterEventHotKey(quint32 reference) override;
    void installFailureHandler(FailureHandler handler) override;
    void nameHotKey(HotKeyID id, const QString &name, const QString &description) override;
    SystemHotKeys copySymbolicHotKeys() const override;

    Service service() const { return m_service; }

signals:
    void serviceChanged();
    // A binding with the desktop ended (either way); for tests that wait on the desktop.
    void settled();

private:
    struct Entry {
        quint32 reference;
        quint32 keyCode;
        quint32 modifiers;
        HotKeyID id;
    };
    struct Name {
        QString name;
        QString description;
    };

    QCoro::Task<void> probe();
    void setService(Service service);
    void scheduleBinding();
    QCoro::Task<void> bindPortal();
    QCoro::Task<void> registerAction(Entry entry);
    void fail(quint32 reference, int status, const QString &reason);
    QList<Entry>::const_iterator entryOf(quint32 reference) const;
    void pressed(const QString &name);
    QString nameOf(HotKeyID id) const;
    KGlobalAccel::ActionID actionOf(HotKeyID id) const;
    const Entry *entryNamed(const QString &name) const;

    QDBusConnection m_bus;
    QString m_appID;
    QString m_appName;
    bool m_onKDE;
    Service m_service = Service::probing;
    GlobalShortcutsPortal m_portal;
    KGlobalAccel m_kglobalaccel;
    Handler m_handler;
    FailureHandler m_failureHandler;
    QList<Entry> m_entries;
    QMap<quint64, Name> m_names;
    quint32 m_nextReference = 1;
    bool m_bindingScheduled = false;
    bool m_binding = false;
    bool m_rebind = false;
};

} // namespace halvorane
