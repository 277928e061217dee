#pragma once
// The program's own interface on the session bus, under the name "app.halvorane.Halvorane" (its
// bundle identifier) at "/app/halvorane/Halvorane": a second start asks the running copy through
// it to come forward (`Activate`), and `halvorane --action` to do a named action
// (`PerformAction`). Only the user's own session bus reaches it.

#include <QDBusContext>
#include <QDBusError>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <chrono>
#include <functional>
#include <optional>

namespace halvorane {

class SessionActivation : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "app.halvorane.Halvorane")
public:
    static const QString serviceName;
    static const QString objectPath;

    explicit SessionActivation(QObject *parent = nullptr);
    ~SessionActivation() override;

    // Does the named action; answers why it did not, which the caller reads as the error.
    std::function<std::optional<QString>(QString)> onAction;

    // Puts the object on the session bus and takes the name; answers why it could not.
    std::optional<QString> publish();

    // Calls a method of the copy that holds the name, waiting at most `timeout` for its answer;
    // answers the error when it did not take the call. The bus starts no copy for it: without one
    // the error is "org.freedesktop.DBus.Error.NameHasNoOwner". Needs an application object.
    static std::optional<QDBusError> callRunningCopy(const QString &method, const QVariantList &arguments,
                                                     std::chrono::milliseconds timeout);
    // An error as the logs show it: its name, ": " and its message.
    static QString errorText(const QDBusError &error);

public slots:
    // The running copy comes forward: its panel, or set-up while no TV is chosen.
    Q_SCRIPTABLE void Activate();
    // The running copy does the named action, or answers an error saying why it did not.
    Q_SCRIPTABLE void PerformAction(const QString &name);

signals:
    void activationRequested();

private:
    bool m_published = false;
};

} // namespace halvorane
