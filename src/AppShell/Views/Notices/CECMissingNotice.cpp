/*
 * Passes the fixed message to TVLabel and lets the text wrap.
 */
#include "AppShell/Views/Notices/CECMissingNotice.h"

namespace halvorane {

CECMissingNotice::CECMissingNotice(const TVDynamicColor &color, QWidget *parent) : TVLabel(message(), color, parent) {
    setWordWrap(true);
}

} // namespace halvorane
