#pragma once
// The volume indicator as the key router sees it: shown for a moment after a volume key, on the
// screen of the sound output. The windows implement it; tests record it.

#include <QString>
#include <QStringList>

namespace halvorane {

class VolumeIndicator {
public:
    virtual ~VolumeIndicator() = default;

    // Shows the indicator on the screen of the sound output (else the primary screen);
    // `displayNames` are the names the output read from the display it plays through.
    virtual void showHUD(const QString &deviceName, const QStringList &displayNames = {}) = 0;
};

} // namespace halvorane
