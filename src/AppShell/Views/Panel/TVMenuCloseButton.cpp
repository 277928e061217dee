/*
 * Draws a filled circle with a thin border and an "xmark", fainter while held down, and accepts a
 * press by its distance from the centre.
 */
#include "AppShell/Views/Panel/TVMenuCloseButton.h"

#include "AppShell/Views/Kit/SystemSymbol.h"
#include "AppShell/Views/Kit/TVPalette.h"

#include <QPainter>

namespace halvorane {

TVMenuCloseButton::TVMenuCloseButton(QWidget *parent) : QAbstractButton(parent) {
    setFixedSize(17, 17);
    setToolTip(QStringLiteral("Close"));
    setAccessibleName(QStringLiteral("Close"));
    setFocusPolicy(Qt::NoFocus);
}

void TVMenuCloseButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isDown() ? 0.7 : 1.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(TVPalette::controlFill().resolve(this));
    painter.drawEllipse(rect());
    painter.setPen(QPen(TVPalette::cardBorder().resolve(this), 1));
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so the half-pixel inset keeps the 1-wide border inside the
    // widget.
    painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    SystemSymbol::paint(painter, QStringLiteral("xmark"), QRectF(4.5, 4.5, 8, 8), TVPalette::text().resolve(this));
}

bool TVMenuCloseButton::hitButton(const QPoint &pos) const {
    const QPointF offset = QPointF(pos) - QRectF(rect()).center();
    // The centre is (8.5, 8.5): a press at (0, 0) gives 144.5, above 72.25, and misses.
    return offset.x() * offset.x() + offset.y() * offset.y() <= 8.5 * 8.5;
}

} // namespace halvorane
