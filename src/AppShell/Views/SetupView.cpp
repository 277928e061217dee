/*
 * Turns a set-up step into its case name as text; a value outside the four cases gives a null
 * string.
 */
#include "AppShell/Views/SetupView.h"

namespace halvorane {

QString SetupView::name(Step step) {
    switch (step) {
    case Step::chooseTV: return QStringLiteral("chooseTV");
    case Step::testVolume: return QStringLiteral("testVolume");
    case Step::volumeKeys: return QStringLiteral("volumeKeys");
    case Step::power: return QStringLiteral("power");
    }
    return {};
}

} // namespace halvorane
