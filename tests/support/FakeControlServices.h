#pragma once
// Remote mode, the hot keys' shortcuts and the updater as the windows reach them, set and recorded
// by the test.

#include "AppShell/ControlServices.h"

#include <QHash>
#include <QStringList>

namespace halvorane::test {

class FakeRemoteMode : public RemoteModeSwitch {
public:
    bool open = false;
    QStringList calls;

    bool isOpen() const override { return open; }
    void enterRemoteMode() override {
        calls << QStringLiteral("enter");
        open = true;
    }
    void exitRemoteMode() override {
        calls << QStringLiteral("exit");
        open = false;
    }
};

class FakeHotKeyShortcuts : public HotKeyShortcuts {
public:
    QHash<GlobalHotKeys::Action, QString> glyphs;

    std::optional<QString> displayString(GlobalHotKeys::Action action) const override {
        const auto found = glyphs.constFind(action);
        if (found == glyphs.constEnd())
            return std::nullopt;
        return *found;
    }
};

class FakeUpdateCheck : public UpdateCheck {
public:
    int checks = 0;
    void checkForUpdates() override { ++checks; }
};

} // namespace halvorane::test
