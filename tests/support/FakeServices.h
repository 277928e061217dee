#pragma once
// The application's services on the fake platform layers, with a recorded volume indicator and
// remote panels, and fake control services.

#include "AppShell/AppServices.h"
#include "support/FakeControlServices.h"
#include "support/FakePlatform.h"
#include "support/RecordingRemotePanel.h"
#include "support/RecordingVolumeIndicator.h"
#include "support/TVRecord.h"

#include <memory>

namespace halvorane::test {

// The record of a TV of that kind on this computer, so that nothing a view starts can reach
// another address.
inline TVRecord localTV(TVDriverKind kind = TVDriverKind::upnp) {
    return std::move(TVRecord(kind).host(QStringLiteral("127.0.0.1")));
}

struct FakeServices : FakePlatform {
    QList<QPointer<RecordingRemotePanel>> remotePanels;
    FakeRemoteMode remoteMode;
    FakeHotKeyShortcuts hotKeys;
    FakeUpdateCheck updater;
    std::unique_ptr<AppServices> services;

    // `cecAdapters` absent: the count cannot be read.
    explicit FakeServices(std::optional<int> cecAdapters = 1, Edition edition = Edition::direct) {
        cec.lookup = cecAdapters ? CECDevices::Lookup{*cecAdapters, {}} : CECDevices::Lookup{std::nullopt, {13}};
        services = std::make_unique<AppServices>(
            testEnvironment(edition), notices, [](TVStore &) { return std::make_unique<RecordingVolumeIndicator>(); },
            RecordingRemotePanel::maker(&remotePanels), dependencies());
        services->controls = ControlServices{&remoteMode, &hotKeys, nullptr};
    }

    AppServices &operator*() { return *services; }
    AppServices *operator->() { return services.get(); }
};

} // namespace halvorane::test
