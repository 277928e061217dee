#pragma once
// Opening the application at login: the platform's login-item service for the main application,
// backed on Linux by an XDG autostart entry ("<config>/autostart/<identifier>.desktop").

#include <QString>
#include <QStringList>

namespace halvorane {

// The service's status; its raw values are the platform's, and other values may be reported.
enum class LoginItemStatus : int { notRegistered = 0, enabled = 1, requiresApproval = 2, notFound = 3 };

enum class LoginItemError { cannotWrite, cannotRemove };
QString errorMessage(LoginItemError error);
const char *errorDomain(LoginItemError error);

class LoginItems {
public:
    virtual ~LoginItems() = default;
    virtual LoginItemStatus status() const = 0;
    // Both throw `TypedError<LoginItemError>` when the change could not be made.
    virtual void registerApp() = 0;
    virtual void unregisterApp() = 0;

    // The service of the main application; tests install their own.
    static LoginItems &mainApp();
    static void setMainApp(LoginItems *items);
};

class XdgAutostart : public LoginItems {
public:
    // `command` is the program and its arguments as they are to be run at login.
    XdgAutostart(QString entryPath, QString appName, QStringList command);

    // The entry of the running program: the bundle identifier's file in the user's autostart
    // folder ($XDG_CONFIG_HOME/autostart, else ~/.config/autostart) running this executable.
    static XdgAutostart forRunningProgram(const QString &appName);

    LoginItemStatus status() const override;
    void registerApp() override;
    void unregisterApp() override;

    const QString &entryPath() const { return m_entryPath; }
    // The entry's file text.
    QString entryText() const;

    // The "Exec" value for a command, quoted by the Desktop Entry rules (reserved characters
    // quote an argument, '%' is doubled) and escaped as a string value.
    static QString execValue(const QStringList &command);

private:
    QString m_entryPath;
    QString m_appName;
    QStringList m_command;
};

} // namespace halvorane
