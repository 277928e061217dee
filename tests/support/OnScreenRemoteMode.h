#pragma once
// Remote mode on the fake platform layers with its real panel and on-screen remote: the chosen TV
// (at a loopback address) sends its keys to the store's scripted key-volume controller.

#include "AppShell/AppServices.h"
#include "AppShell/Views/Remote/RemoteModePanel.h"
#include "AppShell/Views/Remote/RemoteView.h"
#include "support/FakePlatform.h"
#include "support/RecordingVolumeIndicator.h"
#include "support/ScriptedRemote.h"
#include "support/TVRecord.h"

#include <memory>

namespace halvorane::test {

struct OnScreenRemoteMode : FakePlatform {
    std::shared_ptr<ScriptedRemote> tv;
    std::unique_ptr<AppServices> services;

    explicit OnScreenRemoteMode(TVDriverKind kind = TVDriverKind::androidTV) {
        idle.seconds = 0.3;
        AppServices::Dependencies layers = dependencies();
        layers.makeKeyControl = [this](const TVIdentity &identity) {
            tv = std::make_shared<ScriptedRemote>(identity.host, identity.udn, QStringList{identity.host});
            return tv;
        };
        services = std::make_unique<AppServices>(
            testEnvironment(), notices, [](TVStore &) { return std::make_unique<RecordingVolumeIndicator>(); },
            RemoteModePanel::maker([](const RemoteViewFields &fields) { return new RemoteView(fields); }), layers);
        services->tvStore().selectTV(TVRecord(kind).host("127.0.0.3").name("Bedroom TV"));
        services->tvStore().keyRemote();
    }
    RemoteModeController &remote() { return services->remoteMode(); }
    QWidget *panelWindow() { return static_cast<RemoteModePanel *>(remote().panel())->window(); }
    RemoteView *view() { return panelWindow()->findChild<RemoteView *>(); }
};

} // namespace halvorane::test
