/*
 * Fills the divider with the card border colour, resolved at each paint, at 40% opacity.
 */
#include "AppShell/Views/Setup/TVChooserControls.h"

#include <QPainter>

namespace halvorane::chooser {

void Divider::paintEvent(QPaintEvent *) {
    QColor color = TVPalette::cardBorder().resolve(this);
    color.setAlphaF(0.4f);
    QPainter(this).fillRect(rect(), color);
}

} // namespace halvorane::chooser
