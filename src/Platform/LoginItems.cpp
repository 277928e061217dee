/*
 * Makes the program start at login by keeping a desktop entry file in the user's autostart folder.
 * The file is the only record of the registration: `status` reads it afresh on each call, so a
 * switch made in the desktop's settings is seen, and registering or unregistering writes or
 * deletes it. The text comes from `entryText`, whose command line passes through argument quoting,
 * percent doubling and string escaping, in that order. Callers reach the entry through `mainApp`,
 * which prefers an installed replacement.
 */
#include "Platform/LoginItems.h"

#include "Platform/Bundle.h"
#include "Platform/Error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

namespace halvorane {

QString errorMessage(LoginItemError error) {
    switch (error) {
    case LoginItemError::cannotWrite: return QStringLiteral("The login item couldn't be saved.");
    case LoginItemError::cannotRemove: return QStringLiteral("The login item couldn't be removed.");
    }
    return {};
}

const char *errorDomain(LoginItemError) { return "LoginItemError"; }

namespace {

// Not owned: whoever installs an object keeps it alive while it is installed. Null brings back the
// autostart entry.
LoginItems *installed = nullptr;

// A string value of a desktop entry: backslash and the control characters written as escapes.
QString escapedStringValue(const QString &text) {
    QString result;
    for (QChar c : text) {
        switch (c.unicode()) {
        case '\\': result += QStringLiteral("\\\\"); break;
        case '\n': result += QStringLiteral("\\n"); break;
        case '\t': result += QStringLiteral("\\t"); break;
        case '\r': result += QStringLiteral("\\r"); break;
        default: result += c;
        }
    }
    return result;
}

QString quotedArgument(const QString &argument) {
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    // An empty argument is quoted too, since otherwise it would vanish when the arguments are
    // joined with spaces. As an example, `a b$c` becomes `"a b\$c"`, while `/usr/bin/x` is
    // returned as it is.
    const bool needsQuotes = argument.isEmpty() || std::any_of(argument.begin(), argument.end(),
                                                               [](QChar c) { return reserved.contains(c); });
    if (!needsQuotes)
        return argument;
    QString quoted = QStringLiteral("\"");
    for (QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    return quoted + u'"';
}

} // namespace

LoginItems &LoginItems::mainApp() {
    if (installed)
        return *installed;
    // Built once, on the first call that finds nothing installed, so the application name must be
    // set before then; a later change of name does not reach the entry.
    static XdgAutostart autostart = XdgAutostart::forRunningProgram(QCoreApplication::applicationName());
    return autostart;
}

void LoginItems::setMainApp(LoginItems *items) { installed = items; }

XdgAutostart::XdgAutostart(QString entryPath, QString appName, QStringList command)
    : m_entryPath(std::move(entryPath)), m_appName(std::move(appName)), m_command(std::move(command)) {}

XdgAutostart XdgAutostart::forRunningProgram(const QString &appName) {
    const Bundle &bundle = Bundle::main();
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
    const QString name = bundle.bundleIdentifier().value_or(QStringLiteral("Halvorane")) + QStringLiteral(".desktop");
    const QString program = bundle.executablePath().value_or(QCoreApplication::applicationFilePath());
    return XdgAutostart(folder + u'/' + name, appName, {program});
}

QString XdgAutostart::execValue(const QStringList &command) {
    QStringList arguments;
    for (const QString &argument : command)
        arguments.append(quotedArgument(argument).replace(u'%', QStringLiteral("%%")));
    return escapedStringValue(arguments.join(u' '));
}

QString XdgAutostart::entryText() const {
    return QStringLiteral("[Desktop Entry]\nType=Application\nName=") + escapedStringValue(m_appName) +
           QStringLiteral("\nExec=") + execValue(m_command) +
           QStringLiteral("\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
}

LoginItemStatus XdgAutostart::status() const {
    QFile file(m_entryPath);
    // A missing entry and one that can't be read both count as not registered.
    if (!file.open(QIODevice::ReadOnly))
        return LoginItemStatus::notRegistered;
    // An entry the user switched off in the desktop's start-up settings does not open the program.
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed == "Hidden=true" || trimmed == "X-GNOME-Autostart-enabled=false")
            return LoginItemStatus::notRegistered;
    }
    return LoginItemStatus::enabled;
}

void XdgAutostart::registerApp() {
    if (!QDir().mkpath(QFileInfo(m_entryPath).absolutePath()))
        raise(LoginItemError::cannotWrite);
    // The text goes to a temporary file that replaces the entry only on `commit`, so a failed
    // write leaves an earlier entry as it was. Registering over an entry that was switched off
    // turns it on again, since the new text has no Hidden line and sets the GNOME key to true.
    QSaveFile file(m_entryPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(entryText().toUtf8()) < 0 || !file.commit())
        raise(LoginItemError::cannotWrite);
}

void XdgAutostart::unregisterApp() {
    // An entry that is already gone counts as removed, so unregistering twice raises nothing.
    if (QFile::exists(m_entryPath) && !QFile::remove(m_entryPath))
        raise(LoginItemError::cannotRemove);
}

} // namespace halvorane
