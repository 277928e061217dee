#pragma once
// The application's services on fake platform layers: settings in a temporary file, a recording
// key tap, fake sound devices, CEC adapters, CEC traffic, displays and idle time, recorded notices
// and volume indicator, and fake control services. Optionally a fake UPnP renderer to choose.

#include "AppShell/AppServices.h"
#include "support/FakeAudioDevices.h"
#include "support/FakeCECDevices.h"
#include "support/FakeCECTraffic.h"
#include "support/FakeControlServices.h"
#include "support/FakeDisplays.h"
#include "support/FakeIdleTime.h"
#include "support/FakeScreenSaver.h"
#include "support/RecordingHotKeyRegistrar.h"
#include "support/RecordingKeyTapBackend.h"
#include "support/RecordingNotices.h"
#include "support/RecordingRemotePanel.h"
#include "support/RecordingVolumeIndicator.h"
#include "support/TVRecord.h"

#include <QTemporaryDir>
#include <memory>

namespace halvorane::test {

// The record of a TV of that kind on this computer, so that nothing a view starts can reach
// another address.
inline TVRecord localTV(TVDriverKind kind = TVDriverKind::upnp) {
    return std::move(TVRecord(kind).host(QStringLiteral("127.0.0.1")));
}

struct FakeServices {
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath("defaults.conf")};
    RecordingKeyTapBackend keyTap;
    FakeAudioDevices audio;
    FakeCECDevices cec;
    FakeDisplays displays;
    FakeIdleTime idle;
    RecordingHotKeyRegistrar hotKeyRegistrar;
    FakeScreenSaver screenSaver;
    FakeCECTraffic *traffic = nullptr;
    RecordingNotices notices;
    QList<QPointer<RecordingRemotePanel>> remotePanels;
    FakeRemoteMode remoteMode;
    FakeHotKeyShortcuts hotKeys;
    FakeUpdateCheck updater;
    std::unique_ptr<AppServices> services;

    // `cecAdapters` absent: the count cannot be read.
    explicit FakeServices(std::optional<int> cecAdapters = 1, Edition edition = Edition::direct) {
        cec.lookup = cecAdapters ? CECDevices::Lookup{*cecAdapters, {}} : CECDevices::Lookup{std::nullopt, {13}};
        idle.seconds = 5;
        AppServices::Dependencies dependencies{
            defaults, keyTap, audio, cec, displays, idle, Clock::continuous(), hotKeyRegistrar, screenSaver};
        dependencies.cecTraffic = [this] {
            auto made = std::make_unique<FakeCECTraffic>();
            traffic = made.get();
            return std::unique_ptr<CECTraffic>(std::move(made));
        };
        dependencies.displayTools = DisplayTools{"/bin/true", "/bin/true"};
        services = std::make_unique<AppServices>(
            AppEnvironment{edition, false, "Halvorane", "app.halvorane.Halvorane", "1.0", "1", std::nullopt}, notices,
            [](TVStore &) { return std::make_unique<RecordingVolumeIndicator>(); },
            RecordingRemotePanel::maker(&remotePanels), dependencies);
        services->controls = ControlServices{&remoteMode, &hotKeys, nullptr};
    }

    AppServices &operator*() { return *services; }
    AppServices *operator->() { return services.get(); }
};

} // namespace halvorane::test
