#pragma once
// A volume indicator that records the sound outputs it was shown for (and the display names they
// gave), for tests without widgets.

#include "AppShell/VolumeIndicator.h"

#include <QStringList>

namespace halvorane::test {

class RecordingVolumeIndicator : public VolumeIndicator {
public:
    void showHUD(const QString &deviceName, const QStringList &displayNames) override {
        shownFor.append(deviceName);
        displayNamesShown.append(displayNames);
    }

    QStringList shownFor;
    QList<QStringList> displayNamesShown;
};

} // namespace halvorane::test
