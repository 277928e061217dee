/*
 * Fills a rounded rectangle and can stroke a border over it; the widget holds unresolved palette
 * colours and resolves them in paintEvent, so a change of appearance needs a repaint and no new
 * colours.
 */
#include "AppShell/Views/Kit/TVRoundedPanel.h"

#include <QPainter>

namespace halvorane {

void paintRoundedPanel(QPainter &painter, const QRectF &rect, qreal radius, const QColor &fill,
                       std::optional<TVPanelBorder> border) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(rect, radius, radius);
    if (border) {
        // A pen is centred on its path, so the path moves in by half the width. With width 2 and
        // radius 10 it runs 1 inside the edge with corners of radius 9.
        const qreal inset = border->width / 2;
        painter.setPen(QPen(border->color, border->width));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), radius - inset, radius - inset);
    }
    painter.restore();
}

TVRoundedPanel::TVRoundedPanel(const TVDynamicColor &fill, qreal radius, QWidget *parent)
    : QWidget(parent), m_fill(fill), m_radius(radius) {}

void TVRoundedPanel::setBorder(const TVDynamicColor &color, qreal width) {
    m_border = Border{color, width};
    update();
}

void TVRoundedPanel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    std::optional<TVPanelBorder> border;
    if (m_border)
        border = TVPanelBorder{m_border->color.resolve(this), m_border->width};
    paintRoundedPanel(painter, rect(), m_radius, m_fill.resolve(this), border);
}

} // namespace halvorane
