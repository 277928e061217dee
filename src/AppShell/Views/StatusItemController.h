#pragma once
// The application's item in the desktop's tray: its icon, and the owner of the set-up window.
// The drop-down panel that the icon opens and the set-up window join with their own subsystems;
// until then `showSetup` records the step it was asked for.

#include "AppShell/Views/SetupView.h"

#include <QColor>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QSystemTrayIcon>

namespace halvorane {

class StatusItemController : public QObject {
    Q_OBJECT
public:
    // Puts the item into the tray with the given template icon (its shape is its opacity), drawn
    // in the panel's text colour and drawn anew when the desktop's appearance changes.
    explicit StatusItemController(const QIcon &templateIcon, const QString &appName, QObject *parent = nullptr);

    // The menu-bar icon from the resource bundle ("MenuBarIcon.png" and "@2x"), a template.
    static QIcon menuBarIcon();
    // A template icon filled with `color` where it is opaque, at every size and scale.
    static QIcon tinted(const QIcon &templateIcon, const QColor &color);
    // The colour of text on the tray's panel: the one the tray asks for, else the palette's text
    // colour in the desktop's appearance.
    static QColor panelTextColor();

    void showSetup(SetupView::Step step);
    // The set-up steps asked for, in order.
    const QList<SetupView::Step> &setupRequests() const { return m_setupRequests; }

    QSystemTrayIcon &trayIcon() { return m_trayIcon; }
    // The colour the icon is drawn in now.
    const QColor &iconColor() const { return m_iconColor; }

signals:
    void setupRequested(halvorane::SetupView::Step step);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void drawIcon();

    QIcon m_templateIcon;
    QColor m_iconColor;
    QSystemTrayIcon m_trayIcon;
    QList<SetupView::Step> m_setupRequests;
};

} // namespace halvorane
