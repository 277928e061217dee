#pragma once
// Window factories for the tray item that record what they were asked to make and how often each
// window was shown, in place of the real windows.

#include "AppShell/Views/Panel/StatusItemWindows.h"

#include <QList>
#include <QStringList>
#include <memory>

namespace halvorane::test {

class RecordingWindows {
public:
    class Window : public OwnedWindow {
    public:
        Window(RecordingWindows &owner, QString name, StatusItemWindows::Action onClose)
            : m_owner(owner), name(std::move(name)), onClose(std::move(onClose)) {}
        void show() override { m_owner.shown.append(name); }

    private:
        RecordingWindows &m_owner;

    public:
        const QString name;
        // The tray item's close action (set-up and About), to play the window closing.
        const StatusItemWindows::Action onClose;
    };

    // "setup chooseTV", "settings", "help", "about", "debug", in the order made.
    QStringList made;
    // The names of the windows shown, one entry per showing.
    QStringList shown;
    // The set-up steps asked for, in order.
    QList<SetupView::Step> setupSteps;
    // The settings window's action that opens set-up.
    StatusItemWindows::Action openSetupFromSettings;
    // The window last made, for its close action.
    Window *last = nullptr;

    StatusItemWindows factories() {
        StatusItemWindows windows;
        windows.setup = [this](AppServices &, SetupView::Step step, StatusItemWindows::Action onClose) {
            setupSteps.append(step);
            return make("setup " + SetupView::name(step), std::move(onClose));
        };
        windows.settings = [this](AppServices &, StatusItemWindows::Action openSetup) {
            openSetupFromSettings = std::move(openSetup);
            return make("settings", {});
        };
        windows.help = [this](AppServices &) { return make("help", {}); };
        windows.about = [this](AppServices &, StatusItemWindows::Action onClose) {
            return make("about", std::move(onClose));
        };
        windows.debug = [this](AppServices &) { return make("debug", {}); };
        return windows;
    }

private:
    StatusItemWindows::Window make(const QString &name, StatusItemWindows::Action onClose) {
        made.append(name);
        auto window = std::make_unique<Window>(*this, name, std::move(onClose));
        last = window.get();
        return window;
    }
};

} // namespace halvorane::test
