#pragma once
// The application's item in the desktop's tray: its icon (no context menu: a press of either
// button opens or closes the drop-down panel), the panel and its model, and the owner of the
// windows the panel opens (set-up, settings, help, About, Debug), each made through its factory.

#include "AppShell/Views/MenuModel.h"
#include "AppShell/Views/SetupView.h"
#include "AppShell/Views/StatusItemWindows.h"
#include "AppShell/Views/TVPanelController.h"

#include <QColor>
#include <QIcon>
#include <QObject>
#include <QSystemTrayIcon>
#include <memory>

namespace halvorane {

class AppServices;

class StatusItemController : public QObject {
    Q_OBJECT
public:
    // Puts the item into the tray with the given template icon (its shape is its opacity), drawn
    // in the panel's text colour and drawn anew when the desktop's appearance changes, and makes
    // the panel's model with its actions.
    StatusItemController(AppServices &services, StatusItemWindows windows, const QIcon &templateIcon,
                         QObject *parent = nullptr);
    ~StatusItemController() override;

    // The menu-bar icon from the resource bundle ("MenuBarIcon.png" and "@2x"), a template.
    static QIcon menuBarIcon();
    // A template icon filled with `color` where it is opaque, at every size and scale.
    static QIcon tinted(const QIcon &templateIcon, const QColor &color);
    // The colour of text on the tray's panel: the one the tray asks for, else the palette's text
    // colour in the desktop's appearance.
    static QColor panelTextColor();

    MenuModel &model() { return m_model; }
    TVPanelController &panel() { return *m_panel; }

    // Closes a visible panel (attached or detached); otherwise refreshes the model and opens the
    // panel under the icon (under the pointer when the tray gives no place for the icon).
    void togglePanel();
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

    QSystemTrayIcon &trayIcon() { return m_trayIcon; }
    // The colour the icon is drawn in now.
    const QColor &iconColor() const { return m_iconColor; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void drawIcon();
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
    QColor m_iconColor;
    QSystemTrayIcon m_trayIcon;
    std::unique_ptr<TVPanelController> m_panel;
    std::unique_ptr<OwnedWindow> m_setupWindow;
    std::unique_ptr<OwnedWindow> m_debugWindow;
    std::unique_ptr<OwnedWindow> m_settingsWindow;
    std::unique_ptr<OwnedWindow> m_helpWindow;
    std::unique_ptr<OwnedWindow> m_aboutWindow;
};

} // namespace halvorane
