/*
 * Changes the login item by comparing the wanted state with the service's status, registering or
 * unregistering, then reading the status again. That second reading, not the outcome of the call,
 * decides whether the user sees a notice. The settings pane opener is separate and keeps no state.
 */
#include "AppShell/LoginItem.h"

#include "AppShell/Notices.h"
#include "CoreKit/LogChannel.h"
#include "Platform/Error.h"
#include "Platform/Workspace.h"
#include "VolumeKeys/KeysLog.h"

#include <QUrl>

namespace halvorane {

QString LoginItem::statusName(LoginItemStatus status) {
    switch (status) {
    case LoginItemStatus::notRegistered: return QStringLiteral("notRegistered");
    case LoginItemStatus::enabled: return QStringLiteral("enabled");
    case LoginItemStatus::requiresApproval: return QStringLiteral("requiresApproval");
    case LoginItemStatus::notFound: return QStringLiteral("notFound");
    }
    // Reached for a value outside the enumerators: a raw 7 gives "unknown(7)".
    return QStringLiteral("unknown(") + QString::number(int(status)) + u')';
}

void LoginItem::setEnabled(bool enabled, Notices &notices, LoginItems &service) {
    // Only enabled counts as on. With requiresApproval or notFound, asking for on registers, while
    // asking for off returns here.
    if ((service.status() == LoginItemStatus::enabled) == enabled)
        return;
    try {
        if (enabled)
            service.registerApp();
        else
            service.unregisterApp();
        LogChannel::app().info(QStringLiteral("Launch at login: ") + statusName(service.status()));
    } catch (const Error &error) {
        LogChannel::app().error(QStringLiteral("Launch at login change failed: ") + error.message());
    }
    // Runs after a caught error as well as after a normal return, so a call that changed nothing
    // without throwing is reported too.
    if ((service.status() == LoginItemStatus::enabled) != enabled)
        notices.showNotice(
            QStringLiteral("Open at login wasn't changed"),
            QStringLiteral("Check that the folder ~/.config/autostart can be written to, then try again."));
}

void openPrivacySettings(const QString &anchor, Notices &notices) {
    // Strict parsing turns a malformed anchor into an invalid URL, and the windows are then not
    // told to step down.
    const QUrl url(QStringLiteral("x-apple.systempreferences:com.apple.preference.security?") + anchor,
                   QUrl::StrictMode);
    if (!url.isValid())
        return;
    notices.willOpenAnotherProgram();
    const bool opened = Workspace::shared().openURL(url);
    keysLog().info(QStringLiteral("Open settings ") + anchor + QStringLiteral(": ") + logText(opened));
}

} // namespace halvorane
