/*
 * Connects the services to the user at launch and passes requested actions on to them.
 * `finishLaunching` creates `m_services` and then `m_statusItem`; both are null until then, so
 * calls that can come earlier test them first. A pressed hot key arrives through `onAction` in
 * `handleHotKeyAction`, and an action from the command line takes the same way after
 * `performAction` has looked up its name. Failed shortcuts end in one notice, whether they fail
 * during the launch or afterwards.
 */
#include "AppShell/Launch/AppDelegate.h"

#include "AppShell/Views/Indicator/VolumeHUD.h"
#include "AppShell/Views/Kit/WindowPresentation.h"
#include "AppShell/Views/Remote/RemoteModePanel.h"
#include "AppShell/Views/Remote/RemoteView.h"
#include "CoreKit/DetachedTask.h"
#include "CoreKit/FileLogSink.h"
#include "CoreKit/LogChannel.h"
#include "DisplayCEC/DisplayEvents.h"
#include "Platform/Workspace.h"

namespace halvorane {

// Only stores what the launch needs; no service is built or started here. An empty `menuBarIcon`
// is replaced by the controller's own, so `finishLaunching` can call the member without a test.
AppDelegate::AppDelegate(AppEnvironment environment, AppServices::Dependencies dependencies,
                         std::function<QIcon()> menuBarIcon, StatusItemWindows windows, AppUpdater *updater,
                         QObject *parent)
    : QObject(parent), m_environment(std::move(environment)), m_dependencies(std::move(dependencies)),
      m_updater(updater),
      m_menuBarIcon(menuBarIcon ? std::move(menuBarIcon) : std::function<QIcon()>(StatusItemController::menuBarIcon)),
      m_windows(std::move(windows)) {}

AppDelegate::~AppDelegate() = default;

// With two shortcuts the message begins "Alt+Super+M and Alt+Super+N may be used by another app".
std::optional<AppDelegate::Notice> AppDelegate::failedShortcutsNotice(const QStringList &glyphs,
                                                                      const QString &appName) {
    if (glyphs.isEmpty())
        return std::nullopt;
    return Notice{QStringLiteral("A keyboard shortcut couldn't be set up"),
                  joinedAsList(glyphs) + QStringLiteral(" may be used by another app. Quit that app and ") +
                      QStringLiteral("reopen ") + appName +
                      QStringLiteral(", or choose another shortcut in Settings.")};
}

std::optional<AppDelegate::Notice> AppDelegate::desktopBindingsNotice(const QStringList &bindings) {
    if (bindings.isEmpty())
        return std::nullopt;
    return Notice{QStringLiteral("A keyboard shortcut couldn't be set up"),
                  QStringLiteral("This desktop doesn't let apps set up keyboard shortcuts. Add them in the desktop's "
                                 "keyboard settings as custom shortcuts: ") +
                      joinedAsList(bindings) + QStringLiteral(".")};
}

// The order matters: the services come first because every later step takes something from them,
// and the tray item comes before the setup steps because it shows their window.
void AppDelegate::finishLaunching() {
    LogChannel::app().info(m_environment.launchSummary());
    if (!m_environment.sandboxMatchesEdition())
        LogChannel::app().error(QStringLiteral("Sandbox mismatch: edition=") +
                                EditionInfo::rawValue(m_environment.edition) + QStringLiteral(" sandboxed=") +
                                logText(m_environment.isSandboxed));
    DisplayEvents::registerCallback(m_dependencies.displays);
    m_services = std::make_unique<AppServices>(
        m_environment, m_notices, VolumeHUD::forStore,
        RemoteModePanel::maker([](const RemoteViewFields &fields) { return new RemoteView(fields); }), m_dependencies,
        m_updater);
    if (m_environment.edition == Edition::direct)
        m_services->cecMonitor().start();
    GlobalHotKeys &hotKeys = m_services->hotKeys();
    // The handler and the `failedLater` connection are in place before `installHandler`, which
    // registers the shortcuts; a press or a late failure after that finds its receiver.
    hotKeys.onAction = [this](GlobalHotKeys::Action action) { handleHotKeyAction(action); };
    connect(&hotKeys, &GlobalHotKeys::failedLater, this, &AppDelegate::reportFailedShortcuts);
    hotKeys.installHandler();
    if (m_updater) {
        m_updater->setUserInterface(m_notices, Workspace::shared());
        m_updater->start();
    }
    // Reports what failed while `installHandler` ran; failures that the desktop tells of later
    // come through `failedLater`.
    reportFailedShortcuts();
    m_services->keyRouter().startRouting();
    m_statusItem = std::make_unique<StatusItemController>(*m_services, m_windows, m_menuBarIcon());

    // Settled before `requestPermissionAtLaunch`, so `resume` reflects the permission as it stood
    // when the program started. The setup is resumed only if it was waiting for the permission and
    // the permission is now there.
    const bool awaitsPermission = m_services->setupResume().takeAwaitsVolumeKeyPermission();
    const bool resume = awaitsPermission && m_services->keyRouter().hasKeyTapPermission();

    TVStore &store = m_services->tvStore();
    // Without a selected TV there is no status to refresh, so the launch ends at the first setup
    // step and the permission is not requested yet.
    if (!store.selected()) {
        m_statusItem->showSetup(SetupView::Step::chooseTV);
        return;
    }
    m_services->keyRouter().requestPermissionAtLaunch();
    startDetached(&store, &TVStore::refreshStatus);
    if (resume) {
        LogChannel::ui().info(QStringLiteral("Setup: resuming at Volume Keys"));
        m_statusItem->showSetup(SetupView::Step::volumeKeys);
    }
    // Without a tray the panel is the program's only presence.
    m_statusItem->keepReachable();
}

void AppDelegate::activate() {
    if (m_statusItem)
        m_statusItem->activate();
}

// Uses `m_services` without a test, so it may only run once `finishLaunching` has built them. Both
// lists are filled in the same pass, and the kind of desktop decides which one becomes the notice.
void AppDelegate::reportFailedShortcuts() {
    const GlobalHotKeys &hotKeys = m_services->hotKeys();
    QStringList glyphs;
    QStringList bindings;
    // An action whose shortcut is turned off has nothing to show, and the test also comes before
    // `displayString` is dereferenced.
    for (GlobalHotKeys::Action action : hotKeys.failed())
        if (hotKeys.hotKeys().contains(action)) {
            glyphs.append(*hotKeys.displayString(action));
            bindings.append(GlobalHotKeys::desktopBinding(hotKeys.hotKeys().value(action), action));
        }
    const std::optional<Notice> notice = hotKeys.needsDesktopBindings()
                                             ? desktopBindingsNotice(bindings)
                                             : failedShortcutsNotice(glyphs, m_environment.appName);
    if (notice)
        m_notices.showNotice(notice->title, notice->message);
}

void AppDelegate::applicationDidBecomeActive() { restoreFloatingWindows(); }

void AppDelegate::applicationWillTerminate() {
    // The services are missing if the program quits before the launch sequence has run. `stop` is
    // also called in editions where `finishLaunching` never started the monitor, so it has to
    // allow for that.
    if (m_services) {
        m_services->cecMonitor().stop();
        m_services->keyTap().stopTap();
    }
    // Logged before the flush, so that this last line reaches the file as well.
    LogChannel::app().info(QStringLiteral("Quit"));
    FileLogSink::shared().flush();
}

// Actions from the command line come here too and are passed on with the same `hotKey` source as a
// press.
void AppDelegate::handleHotKeyAction(GlobalHotKeys::Action action) {
    if (!m_services)
        return;
    switch (action) {
    case GlobalHotKeys::Action::switchToMac: m_services->power().switchTVToMac(PowerActions::Source::hotKey); break;
    case GlobalHotKeys::Action::turnOffTV: m_services->power().turnTVOff(PowerActions::Source::hotKey); break;
    case GlobalHotKeys::Action::nextInput: m_services->keySender().sendKey(TVRemoteKey::Plain::nextInput, false); break;
    case GlobalHotKeys::Action::remoteMode:
        // One shortcut both opens and closes remote mode, depending on whether it is open at the
        // moment of the press.
        if (m_services->remoteMode().isOpen())
            m_services->remoteMode().exitRemoteMode();
        else
            m_services->remoteMode().enterRemoteMode();
        break;
    }
}

// The name is checked before the services, so an unknown name gets its own answer even during the
// launch. No text means that the action was handed on, not that the TV has carried it out.
std::optional<QString> AppDelegate::performAction(const QString &name) {
    const std::optional<GlobalHotKeys::Action> action = GlobalHotKeys::actionNamed(name);
    if (!action)
        return GlobalHotKeys::unknownActionText(name);
    // The launcher publishes the session interface before `finishLaunching` runs, so a request can
    // arrive while there are no services.
    if (!m_services)
        return m_environment.appName + QStringLiteral(" is still starting");
    m_services->hotKeys().commandLineAction(*action);
    return std::nullopt;
}

} // namespace halvorane
