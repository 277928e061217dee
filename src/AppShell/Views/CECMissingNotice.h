#pragma once
// "This Mac can't turn the TV on or off: it has no HDMI-CEC.", wrapping, in the secondary text
// colour; the window that shows it sets its text style.

#include "AppShell/Views/TVLabel.h"

namespace halvorane {

class CECMissingNotice : public TVLabel {
    Q_OBJECT
public:
    explicit CECMissingNotice(QWidget *parent = nullptr);
};

} // namespace halvorane
