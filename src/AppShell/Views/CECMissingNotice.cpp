/*
 * Hands the base label its fixed sentence and colour, then turns on word wrapping.
 */
#include "AppShell/Views/CECMissingNotice.h"

namespace halvorane {

CECMissingNotice::CECMissingNotice(QWidget *parent)
    : TVLabel(QStringLiteral("This Mac can't turn the TV on or off: it has no HDMI-CEC."), TVPalette::secondaryText(),
              parent) {
    setWordWrap(true);
}

} // namespace halvorane
