#pragma once
// The application's item in the desktop's tray: its icon (no context menu: a press of either
// button opens or closes the drop-down panel), the panel and its model, and the owner of the
// windows the panel opens (set-up, settings, help, About, Debug), each made through its factory.
// The icon is made whenever a tray appears; while there is none the panel opens as a window, so
// that the program stays within the user's reach.

#include "AppShell/Views/Panel/MenuModel.h"
#include "AppShell/Views/Panel/StatusItemWindows.h"
#include "AppShell/Views/Panel/TVPanelController.h"
#include "AppShell/Views/Setup/SetupView.h"
#include "Platform/TrayWatcher.h"

#include <QColor>
#include <QIcon>
#include <QObject>
#include <QSystemTrayIcon>
#include <memory>
#include <optional>

namespace halvorane {

class AppServices;

class StatusItemController : public QObject {
    Q_OBJECT
public:
    // Puts the item into the tray, when there is one, with the given template icon (its shape is
    // its opacity) drawn to read on the tray (`trayIconColor`, drawn anew when that changes), and
    // makes the panel's model with its actions.
    StatusItemController(AppServices &services, StatusItemWindows windows, const QIcon &templateIcon,
                         QObject *parent = nullptr);
    ~StatusItemController() override;

    // The menu-bar icon from the resource bundle ("MenuBarIcon.png" and "@2x"), a template.
    static QIcon menuBarIcon();
    // A template icon filled with `color` where it is opaque, at every size and scale.
    static QIcon tinted(const QIcon &templateIcon, const QColor &color);
    // A template icon in a dark colour with a light edge: it reads on a light and a dark tray.
    static QIcon edged(const QIcon &templateIcon);
    // The colour of the icon on a tray: the one the tray asks for, else the text colour (of the
    // light or the dark appearance) that stands out most on the tray's background; absent when
    // neither is known (the icon is then `edged`).
    static std::optional<QColor> trayIconColor(const std::optional<QColor> &foreground,
                                               const std::optional<QColor> &background);

    MenuModel &model() { return m_model; }
    TVPanelController &panel() { return *m_panel; }

    // Closes a visible panel (attached or detached); otherwise refreshes the model and opens the
    // panel under the icon (under the pointer when the tray gives no place for the icon, and at the
    // top right of the screen on Wayland, where the pointer's place is not known).
    void togglePanel();
    // Brings the program forward, as a second start asks: set-up while no TV is chosen, else the
    // panel (raised when it is open; under the icon, or as a window without a tray).
    void activate();
    // Without a tray and without set-up open, opens the panel as a window unless it is open.
    void keepReachable();
    // A new panel content on the model.
    QWidget *makePanelContent();

    // Set-up at a step: made when none is open (an open one keeps its step), then presented.
    void showSetup(SetupView::Step step);
    void openSettings();
    void openHelp();
    void openAbout();
    void openDebugWindow();
    // Closes the panel unless it is detached.
    void closePopover();
    // Closes the panel; a detached one is attached again.
    void closePanel();

    // The windows held now.
    OwnedWindow *setupWindow() const { return m_setupWindow.get(); }
    OwnedWindow *settingsWindow() const { return m_settingsWindow.get(); }
    OwnedWindow *helpWindow() const { return m_helpWindow.get(); }
    OwnedWindow *aboutWindow() const { return m_aboutWindow.get(); }
    OwnedWindow *debugWindow() const { return m_debugWindow.get(); }

    // The icon in the tray; none while there is no tray.
    QSystemTrayIcon *trayIcon() const { return m_trayIcon.get(); }
    // The colour the icon is drawn in now; absent while it is drawn `edged`.
    const std::optional<QColor> &iconColor() const { return m_iconColor; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void drawIcon();
    void trayDidChange(bool available);
    void makeTrayIcon();
    void showPanelUnderIcon();
    void fillModelActions();
    // Makes the window when it is absent and a factory exists, then shows it; without a factory
    // logs that the window is not available yet.
    // Forgets a window that reports its closing; it is deleted once its own code has returned.
    void letGo(std::unique_ptr<OwnedWindow> &window);
    template <typename Make>
    void open(std::unique_ptr<OwnedWindow> &window, const QString &title, Make make);

    AppServices &m_services;
    StatusItemWindows m_windows;
    MenuModel m_model;
    QIcon m_templateIcon;
    std::optional<QColor> m_iconColor;
    TrayWatcher m_tray;
    std::unique_ptr<QSystemTrayIcon> m_trayIcon;
    std::unique_ptr<TVPanelController> m_panel;
    std::unique_ptr<OwnedWindow> m_setupWindow;
    std::unique_ptr<OwnedWindow> m_debugWindow;
    std::unique_ptr<OwnedWindow> m_settingsWindow;
    std::unique_ptr<OwnedWindow> m_helpWindow;
    std::unique_ptr<OwnedWindow> m_aboutWindow;
};

} // namespace halvorane
