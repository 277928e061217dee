/*
 * Paints a fixed-size shape, with colours resolved for the widget at each paint.
 */
#include "AppShell/Views/Panel/TVStand.h"

#include "AppShell/Views/Kit/TVPalette.h"

#include <QPainter>

namespace halvorane {

TVStand::TVStand(QWidget *parent) : QWidget(parent) { setFixedSize(140, 18); }

void TVStand::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Centred above the foot: at width 140 the neck spans 47 to 93 and ends at 12, where the foot
    // begins.
    painter.fillRect(QRectF((width() - 46) / 2.0, 0, 46, 12), TVPalette::stand().resolve(this));
    painter.setBrush(TVPalette::cardBorder().resolve(this));
    painter.drawRoundedRect(QRectF(0, 12, 140, 6), 3, 3);
}

} // namespace halvorane
