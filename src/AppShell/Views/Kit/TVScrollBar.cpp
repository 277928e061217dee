/*
 * Draws the scroll bar as a single thumb, while the style still decides where the thumb lies and
 * the base class handles scrolling and the mouse.
 */
#include "AppShell/Views/Kit/TVScrollBar.h"

#include "AppShell/Views/Kit/TVPalette.h"

#include <QPainter>
#include <QStyleOptionSlider>

namespace halvorane {

namespace {
constexpr int thickness = 10;
constexpr qreal thumbInset = 2;
} // namespace

TVScrollBar::TVScrollBar(Qt::Orientation orientation, QWidget *parent) : QScrollBar(orientation, parent) {}

QSize TVScrollBar::sizeHint() const {
    // Only the size across the bar is replaced; its length stays the base class's.
    const QSize hint = QScrollBar::sizeHint();
    return orientation() == Qt::Vertical ? QSize(thickness, hint.height()) : QSize(hint.width(), thickness);
}

void TVScrollBar::paintEvent(QPaintEvent *) {
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRectF thumb =
        QRectF(style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this))
            .adjusted(thumbInset, thumbInset, -thumbInset, -thumbInset);
    // The inset takes 4 off each dimension: a slider 10 across gives a thumb 6 across with end
    // radius 3, and one of 4 or less draws nothing.
    if (thumb.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor colour = TVPalette::secondaryText().resolve(this);
    colour.setAlphaF(isSliderDown() ? 0.8f : 0.5f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    const qreal radius = qMin(thumb.width(), thumb.height()) / 2;
    painter.drawRoundedRect(thumb, radius, radius);
}

} // namespace halvorane
