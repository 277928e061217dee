#pragma once
// The volume-key router over a key tap of the test's own, with the sound output read from the
// session's sound server and a fake UPnP renderer chosen as the TV; routing once made.

#include "AppShell/VolumeKeyRouter.h"
#include "Platform/PulseAudioDevices.h"
#include "Platform/UserDefaults.h"
#include "TVKit/TVDrivers.h"
#include "TVKit/TVStore.h"
#include "VolumeKeys/AudioOutput.h"
#include "support/FakePlatform.h"
#include "support/FakeUPnPRenderer.h"
#include "support/RecordingNotices.h"
#include "support/RecordingVolumeIndicator.h"
#include "support/TVRecord.h"

#include <QTemporaryDir>
#include <chrono>
#include <memory>

namespace halvorane::test {

struct RouteToRenderer {
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath("defaults.conf")};
    PulseAudioDevices devices;
    AudioOutput output{devices};
    MediaKeyTap tap;
    TVStore store{defaults, makeVolumeControl, [](const TVIdentity &) { return std::shared_ptr<VolumeKeyControl>(); }};
    RecordingNotices notices;
    VolumeKeyRouter router;

    // `retryInterval`: the sound-output reader's wait before each new try while no sound server answers.
    RouteToRenderer(KeyTapBackend &backend, FakeUPnPRenderer &renderer, std::chrono::milliseconds retryInterval)
        : devices(retryInterval), tap(backend), router(tap, output, store, testEnvironment(), defaults,
                                                       std::make_unique<RecordingVolumeIndicator>(), notices) {
        store.selectTV(TVRecord(renderer));
        router.startRouting();
    }
};

} // namespace halvorane::test
