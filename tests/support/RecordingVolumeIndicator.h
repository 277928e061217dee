#pragma once
// A volume indicator that records the sound outputs it was shown for, for tests without widgets.

#include "AppShell/VolumeIndicator.h"

#include <QStringList>

namespace halvorane::test {

class RecordingVolumeIndicator : public VolumeIndicator {
public:
    void showHUD(const QString &deviceName) override { shownFor.append(deviceName); }

    QStringList shownFor;
};

} // namespace halvorane::test
