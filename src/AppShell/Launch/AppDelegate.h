#pragma once
// The application delegate: the launch sequence that builds the services and the tray item, the
// dispatch of pressed hot keys, the work done when the application becomes active, and the
// shutdown. Main thread.

#include "AppShell/AppServices.h"
#include "AppShell/GlobalHotKeys.h"
#include "AppShell/Launch/AppWindows.h"
#include "AppShell/Views/Notices/WindowNotices.h"
#include "AppShell/Views/Panel/StatusItemController.h"
#include "CoreKit/AppEnvironment.h"

#include <QIcon>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

namespace halvorane {

class AppDelegate : public QObject {
    Q_OBJECT
public:
    // `menuBarIcon` gives the tray icon (the resource bundle's when empty); `windows` makes the
    // windows the tray item opens; `updater` is the entry point's, none when the build offers no
    // updates.
    explicit AppDelegate(AppEnvironment environment,
                         AppServices::Dependencies dependencies = AppServices::Dependencies(),
                         std::function<QIcon()> menuBarIcon = {}, StatusItemWindows windows = appWindows(),
                         AppUpdater *updater = nullptr, QObject *parent = nullptr);
    ~AppDelegate() override;

    const AppEnvironment &environment() const { return m_environment; }
    AppServices *services() const { return m_services.get(); }
    StatusItemController *statusItem() const { return m_statusItem.get(); }

    // The launch sequence; runs once, when the event loop has started.
    void finishLaunching();
    // A second start's request: the program comes forward (nothing before the launch sequence).
    void activate();
    // The windows lowered before another program opened go back to the floating level.
    void applicationDidBecomeActive();
    // Stops the CEC monitor and the key tap, logs "Quit" and flushes the log file.
    void applicationWillTerminate();
    // A pressed hot key's action; nothing once the services are gone.
    void handleHotKeyAction(GlobalHotKeys::Action action);
    // An action named by `halvorane --action` (a hot-key action's case name), done as its hot key
    // does; answers why it was not done.
    std::optional<QString> performAction(const QString &name);

    // The notice for shortcuts that could not be registered, from their glyph texts; none when
    // the list is empty.
    struct Notice {
        QString title;
        QString message;
    };
    static std::optional<Notice> failedShortcutsNotice(const QStringList &glyphs, const QString &appName);
    // The same notice on a desktop that takes no shortcuts from apps: each binding ("Alt+Super+M
    // to run “halvorane --action switchToMac”") to be added in the desktop's keyboard settings.
    static std::optional<Notice> desktopBindingsNotice(const QStringList &bindings);

private:
    // The notice for the shortcuts that could not be registered at launch.
    void reportFailedShortcuts();

    AppEnvironment m_environment;
    AppServices::Dependencies m_dependencies;
    AppUpdater *m_updater;
    std::function<QIcon()> m_menuBarIcon;
    StatusItemWindows m_windows;
    WindowNotices m_notices;
    std::unique_ptr<AppServices> m_services;
    std::unique_ptr<StatusItemController> m_statusItem;
};

} // namespace halvorane
