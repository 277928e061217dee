#pragma once
// The windows the tray item opens, made through one small factory each, which the branch of the
// program that builds a window fills in (`appWindows` in the launch). A window that has no factory
// yet is not opened: its opener logs that on "ui".

#include "AppShell/Views/Setup/SetupView.h"

#include <QString>
#include <functional>
#include <memory>

class QWidget;

namespace halvorane {

class AppServices;
class VolumeKeyRouter;

// A window the tray item keeps: shown, and brought forward, at every opening.
class OwnedWindow {
public:
    virtual ~OwnedWindow() = default;
    virtual void show() = 0;
};

struct StatusItemWindows {
    using Window = std::unique_ptr<OwnedWindow>;
    using Action = std::function<void()>;

    // Let go when it closes (`onClose`) and made anew at the next opening, at the step given.
    std::function<Window(AppServices &, SetupView::Step, Action onClose)> setup;
    // Made on first opening and kept; `openSetup` opens set-up at its first step.
    std::function<Window(AppServices &, Action openSetup)> settings;
    std::function<Window(AppServices &)> help;
    // Let go when it closes.
    std::function<Window(AppServices &, Action onClose)> about;
    // Made on first opening and kept.
    std::function<Window(AppServices &)> debug;
    // The panel's hint about the volume keys' permission: a view over the router, the application's
    // name and the action run before it opens the desktop's settings. No hint while empty.
    using Notice = std::function<QWidget *(VolumeKeyRouter &, const QString &appName, Action beforeOpeningSettings)>;
    Notice volumeKeyNotice;
};

} // namespace halvorane
