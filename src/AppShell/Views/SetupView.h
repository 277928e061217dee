#pragma once
// The set-up window's steps, in the order the window leads through them. The window itself comes
// with the set-up subsystem.

#include <QString>

namespace halvorane {

class SetupView {
public:
    enum class Step { chooseTV, testVolume, volumeKeys, power };

    // The step's case name.
    static QString name(Step step);
};

} // namespace halvorane
