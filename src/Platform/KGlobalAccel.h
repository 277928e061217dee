#pragma once
// A client of KDE's global shortcut service ("org.kde.kglobalaccel" at "/kglobalaccel", interface
// "org.kde.KGlobalAccel"): the actions of a component, their keys as Qt key combinations (a Qt
// key with Qt's modifier bits, as ints), and the presses the service reports on the component's
// object ("org.kde.kglobalaccel.Component"). A key belongs to one action at a time. Main thread.

#include "Platform/Error.h"

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

namespace halvorane {

// `callFailed` carries the bus's error as "name: message".
enum class KGlobalAccelError { callFailed };
QString errorMessage(KGlobalAccelError kind, const QString &detail);
QString errorMessage(KGlobalAccelError kind);
const char *errorDomain(KGlobalAccelError kind);
using KGlobalAccelFailure = TypedError<KGlobalAccelError>;

class KGlobalAccel : public QObject {
    Q_OBJECT
public:
    static const QString service;

    // An action: its component's and its own unique names, then the names shown to the user.
    struct ActionID {
        QString component;
        QString action;
        QString componentName;
        QString actionName;

        QStringList list() const { return {component, action, componentName, actionName}; }
    };

    explicit KGlobalAccel(QDBusConnection bus, QObject *parent = nullptr);

    // Whether the service runs on the bus now (asks the bus, not the service).
    static bool isRunning(const QDBusConnection &bus);
    // The object of a component: "/component/" and its unique name with every character other
    // than a letter or digit turned into "_".
    static QString componentPath(const QString &component);
    // The Qt key combination of a key code and modifier mask of the key-code space; none for a
    // key Qt has no key for.
    static std::optional<int> qtKeys(quint32 keyCode, quint32 modifiers);

    // Each call throws `KGlobalAccelFailure` when the service does not take it.
    QCoro::Task<void> doRegister(ActionID action);
    // Gives the action these keys, over any the user saved; answers the keys it has now (a key
    // that another action holds is left out).
    QCoro::Task<QList<int>> setShortcut(ActionID action, QList<int> keys);
    // The keys an action has now.
    QCoro::Task<QList<int>> shortcut(ActionID action);
    // Sets the keys of another program's action (the service tells that program).
    QCoro::Task<void> setForeignShortcut(ActionID action, QList<int> keys);
    // Removes an action and lets go of its keys.
    QCoro::Task<void> unregister(QString component, QString action);
    // Runs a component's action as its key would.
    QCoro::Task<void> invokeShortcut(QString component, QString action);

    // Reports the presses of the component's actions as `pressed`.
    void follow(const QString &component);

signals:
    void pressed(const QString &component, const QString &action);

private slots:
    void onPressed(const QString &component, const QString &action, qlonglong timestamp);

private:
    QCoro::Task<QDBusMessage> call(QDBusMessage message);

    QDBusConnection m_bus;
    QStringList m_followed;
};

} // namespace halvorane
