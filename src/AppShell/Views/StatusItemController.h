#pragma once
// The application's item in the desktop's tray: its icon, and the owner of the set-up window.
// The drop-down panel that the icon opens and the set-up window join with their own subsystems;
// until then `showSetup` records the step it was asked for.

#include "AppShell/Views/SetupView.h"

#include <QIcon>
#include <QList>
#include <QObject>
#include <QSystemTrayIcon>

namespace halvorane {

class StatusItemController : public QObject {
    Q_OBJECT
public:
    // Puts the item into the tray with the given icon.
    explicit StatusItemController(const QIcon &icon, const QString &appName, QObject *parent = nullptr);

    // The menu-bar icon from the resource bundle ("MenuBarIcon.png" and "@2x"), drawn as a mask.
    static QIcon menuBarIcon();

    void showSetup(SetupView::Step step);
    // The set-up steps asked for, in order.
    const QList<SetupView::Step> &setupRequests() const { return m_setupRequests; }

    QSystemTrayIcon &trayIcon() { return m_trayIcon; }

signals:
    void setupRequested(halvorane::SetupView::Step step);

private:
    QSystemTrayIcon m_trayIcon;
    QList<SetupView::Step> m_setupRequests;
};

} // namespace halvorane
