#pragma once
// The system's layers under the application's services, faked for a test: settings in a temporary
// file, a recording key tap and hot-key registrar, fake sound devices, one CEC adapter and its
// traffic, displays, idle time, screen saver and recorded notices. The services' fixtures build on
// it; it is header-only, as those fixtures are, so the support library needs no AppShell.

#include "AppShell/AppServices.h"
#include "CoreKit/AppEnvironment.h"
#include "Platform/UserDefaults.h"
#include "support/FakeAudioDevices.h"
#include "support/FakeCECDevices.h"
#include "support/FakeCECTraffic.h"
#include "support/FakeDisplays.h"
#include "support/FakeIdleTime.h"
#include "support/FakeScreenSaver.h"
#include "support/RecordingHotKeyRegistrar.h"
#include "support/RecordingKeyTapBackend.h"
#include "support/RecordingNotices.h"

#include <QTemporaryDir>
#include <memory>

namespace halvorane::test {

// This program as the tests launch it.
inline AppEnvironment testEnvironment(Edition edition = Edition::direct, bool sandboxed = false) {
    return AppEnvironment{edition, sandboxed, "Halvorane", "app.halvorane.Halvorane", "1.0", "1", std::nullopt};
}

struct FakePlatform {
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath("defaults.conf")};
    RecordingKeyTapBackend keyTap;
    FakeAudioDevices audio;
    FakeCECDevices cec;
    FakeDisplays displays;
    FakeIdleTime idle;
    RecordingHotKeyRegistrar hotKeyRegistrar;
    FakeScreenSaver screenSaver;
    RecordingNotices notices;
    FakeCECTraffic *traffic = nullptr; // the CEC monitor's, once it has started
    int trafficLaunches = 0;

    FakePlatform() {
        cec.lookup.count = 1;
        idle.seconds = 5;
    }
    FakePlatform(const FakePlatform &) = delete;
    FakePlatform &operator=(const FakePlatform &) = delete;

    // The services' layers: these, with that clock and program in front; the display tools do
    // nothing.
    AppServices::Dependencies dependencies(const Clock &clock = Clock::continuous(),
                                           const FrontApplication &front = FrontApplication::system()) {
        AppServices::Dependencies dependencies{defaults, keyTap, audio,           cec,         displays,
                                               idle,     clock,  hotKeyRegistrar, screenSaver, front};
        dependencies.cecTraffic = [this] {
            auto made = std::make_unique<FakeCECTraffic>();
            traffic = made.get();
            ++trafficLaunches;
            return std::unique_ptr<CECTraffic>(std::move(made));
        };
        dependencies.displayTools = DisplayTools{"/bin/true", "/bin/true"};
        return dependencies;
    }
};

} // namespace halvorane::test
