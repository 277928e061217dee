#pragma once
// The volume indicator as the key router sees it: shown for a moment after a volume key, on the
// screen of the sound output. The windows implement it; tests record it.

#include <QString>

namespace halvorane {

class VolumeIndicator {
public:
    virtual ~VolumeIndicator() = default;

    // Shows the indicator on the screen named like the sound output (else the primary screen).
    virtual void showHUD(const QString &deviceName) = 0;
};

} // namespace halvorane
