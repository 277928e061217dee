#pragma once
// Remote mode on fake platform layers with its real panel and on-screen remote: the chosen TV (at a
// loopback address) sends its keys to the store's scripted key-volume controller.

#include "AppShell/AppServices.h"
#include "AppShell/Views/Remote/RemoteModePanel.h"
#include "AppShell/Views/Remote/RemoteView.h"
#include "Platform/UserDefaults.h"
#include "support/FakeAudioDevices.h"
#include "support/FakeCECDevices.h"
#include "support/FakeDisplays.h"
#include "support/FakeIdleTime.h"
#include "support/FakeScreenSaver.h"
#include "support/RecordingHotKeyRegistrar.h"
#include "support/RecordingKeyTapBackend.h"
#include "support/RecordingNotices.h"
#include "support/RecordingVolumeIndicator.h"
#include "support/ScriptedRemote.h"
#include "support/TVRecord.h"

#include <QTemporaryDir>
#include <memory>

namespace halvorane::test {

struct OnScreenRemoteMode {
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath("defaults.conf")};
    RecordingKeyTapBackend keyTap;
    FakeAudioDevices audio;
    FakeCECDevices cec;
    FakeDisplays displays;
    FakeIdleTime idle;
    RecordingHotKeyRegistrar hotKeys;
    FakeScreenSaver screenSaver;
    RecordingNotices notices;
    std::shared_ptr<ScriptedRemote> tv;
    std::unique_ptr<AppServices> services;

    explicit OnScreenRemoteMode(TVDriverKind kind = TVDriverKind::androidTV) {
        cec.lookup.count = 1;
        idle.seconds = 0.3;
        AppServices::Dependencies dependencies{defaults, keyTap,     audio, cec, displays, idle, Clock::continuous(),
                                               hotKeys,  screenSaver};
        dependencies.makeKeyControl = [this](const TVIdentity &identity) {
            tv = std::make_shared<ScriptedRemote>(identity.host, identity.udn, QStringList{identity.host});
            return tv;
        };
        services = std::make_unique<AppServices>(
            AppEnvironment{Edition::direct, false, "Halvorane", "app.halvorane.Halvorane", "1.0", "1", std::nullopt},
            notices, [](TVStore &) { return std::make_unique<RecordingVolumeIndicator>(); },
            RemoteModePanel::maker([](const RemoteViewFields &fields) { return new RemoteView(fields); }),
            dependencies);
        services->tvStore().selectTV(TVRecord(kind).host("127.0.0.3").name("Bedroom TV"));
        services->tvStore().keyRemote();
    }
    RemoteModeController &remote() { return services->remoteMode(); }
    QWidget *panelWindow() { return static_cast<RemoteModePanel *>(remote().panel())->window(); }
    RemoteView *view() { return panelWindow()->findChild<RemoteView *>(); }
};

} // namespace halvorane::test
