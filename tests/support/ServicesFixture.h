#pragma once
// The application's service graph on fake platform layers, for the tests of windows that read it:
// settings in a temporary file, no key grab, no sound server, one CEC adapter, harmless display
// tools and notices recorded.

#include "AppShell/AppServices.h"
#include "Platform/UserDefaults.h"
#include "support/FakeAudioDevices.h"
#include "support/FakeCECDevices.h"
#include "support/FakeCECTraffic.h"
#include "support/FakeDisplays.h"
#include "support/FakeIdleTime.h"
#include "support/RecordingKeyTapBackend.h"
#include "support/RecordingNotices.h"
#include "support/RecordingVolumeIndicator.h"

#include <QTemporaryDir>
#include <memory>

namespace halvorane::test {

inline AppEnvironment testEnvironment(Edition edition = Edition::direct, bool sandboxed = false) {
    return AppEnvironment{edition, sandboxed, "Halvorane", "app.halvorane.Halvorane", "1.0", "1", std::nullopt};
}

struct ServicesFixture {
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath("defaults.conf")};
    RecordingKeyTapBackend keyTap;
    FakeAudioDevices audio;
    FakeCECDevices cec;
    FakeDisplays displays;
    FakeIdleTime idle;
    RecordingNotices notices;
    std::unique_ptr<AppServices> services;

    explicit ServicesFixture(AppEnvironment environment = testEnvironment(), std::optional<int> cecCount = 1) {
        cec.lookup.count = cecCount;
        idle.seconds = 5;
        AppServices::Dependencies dependencies{defaults, keyTap, audio, cec, displays, idle};
        dependencies.cecTraffic = [] { return std::unique_ptr<CECTraffic>(std::make_unique<FakeCECTraffic>()); };
        dependencies.displayTools = DisplayTools{"/bin/true", "/bin/true"};
        services = std::make_unique<AppServices>(
            std::move(environment), notices, [](TVStore &) { return std::make_unique<RecordingVolumeIndicator>(); },
            dependencies);
    }
};

} // namespace halvorane::test
