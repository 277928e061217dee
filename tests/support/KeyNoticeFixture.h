#pragma once
// The volume-key router behind the key notice: its TV the HDMI sound output (a renderer with no
// volume control of its own), the key tap on the backend the test gives, the settings in a
// temporary file. Header-only, as the other fixtures of AppShell's services are.

#include "AppShell/VolumeKeyRouter.h"
#include "Platform/UserDefaults.h"
#include "TVKit/TVStore.h"
#include "VolumeKeys/AudioOutput.h"
#include "VolumeKeys/MediaKeyTap.h"
#include "support/FakeAudioDevices.h"
#include "support/FakePlatform.h"
#include "support/RecordingNotices.h"
#include "support/RecordingVolumeIndicator.h"
#include "support/TVRecord.h"

#include <QTemporaryDir>
#include <memory>

namespace halvorane::test {

struct KeyNoticeFixture {
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath("defaults.conf")};
    MediaKeyTap tap;
    FakeAudioDevices audio;
    std::unique_ptr<AudioOutput> output;
    TVStore store{defaults, [](const TVIdentity &) { return std::shared_ptr<VolumeControl>(); },
                  [](const TVIdentity &) { return std::shared_ptr<VolumeKeyControl>(); }};
    RecordingNotices notices;
    VolumeKeyRouter router;

    explicit KeyNoticeFixture(KeyTapBackend &backend, Edition edition = Edition::direct, bool sandboxed = false)
        : tap(backend), output(hdmiOutput(audio)),
          router(tap, *output, store, testEnvironment(edition, sandboxed), defaults,
                 std::make_unique<RecordingVolumeIndicator>(), notices) {
        store.selectTV(TVRecord());
    }

    static std::unique_ptr<AudioOutput> hdmiOutput(FakeAudioDevices &audio) {
        audio.devices[1] = {QStringLiteral("LG TV"), AudioTransport::hdmi, {{0, false}}};
        audio.current = 1;
        return std::make_unique<AudioOutput>(audio);
    }
};

} // namespace halvorane::test
