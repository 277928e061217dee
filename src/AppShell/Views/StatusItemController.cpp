#include "AppShell/Views/StatusItemController.h"

#include "AppShell/ResourceBundle.h"

#include <QDir>

namespace halvorane {

StatusItemController::StatusItemController(const QIcon &icon, const QString &appName, QObject *parent)
    : QObject(parent), m_trayIcon(icon) {
    m_trayIcon.setToolTip(appName);
    m_trayIcon.show();
}

QIcon StatusItemController::menuBarIcon() {
    const QDir folder(resourceBundle());
    QIcon icon;
    icon.addFile(folder.filePath(QStringLiteral("MenuBarIcon.png")));
    icon.addFile(folder.filePath(QStringLiteral("MenuBarIcon@2x.png")));
    icon.setIsMask(true);
    return icon;
}

void StatusItemController::showSetup(SetupView::Step step) {
    m_setupRequests.append(step);
    emit setupRequested(step);
}

} // namespace halvorane
