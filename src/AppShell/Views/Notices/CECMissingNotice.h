#pragma once
// The line that says this computer cannot turn the TV on or off because it has no HDMI-CEC;
// wraps to its container's width. The caller picks its font and colour.

#include "AppShell/Views/Kit/TVLabel.h"

namespace halvorane {

class CECMissingNotice : public TVLabel {
    Q_OBJECT
public:
    explicit CECMissingNotice(const TVDynamicColor &color = TVPalette::secondaryText(), QWidget *parent = nullptr);

    static QString message() {
        return QStringLiteral("This computer can't turn the TV on or off: it has no HDMI-CEC.");
    }
};

} // namespace halvorane
