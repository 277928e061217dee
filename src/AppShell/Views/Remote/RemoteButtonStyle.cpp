/*
 * Draws a remote button from a style and a label and decides which clicks hit it. One outline
 * function supplies the fill, the border and the click area, so the three agree. The setters
 * change one stored value and schedule a repaint, doing nothing when the value is unchanged.
 * Painting then works out all positions afresh from the label, the font metrics and the pressed or
 * lit state.
 */
#include "AppShell/Views/Remote/RemoteButtonStyle.h"

#include "AppShell/Views/Kit/SystemSymbol.h"
#include "AppShell/Views/Kit/TVTextStyle.h"

#include <QPainter>

#include <cmath>

namespace halvorane {

namespace {
constexpr int hintPixelSize = 11;
constexpr qreal hintMinimumScale = 0.6;
constexpr qreal hintOpacity = 0.65;
constexpr int symbolTextSpacing = 6;
} // namespace

QPainterPath RemoteButtonStyle::outline(const QRectF &rect) const {
    QPainterPath path;
    switch (shape) {
    case Shape::capsule: {
        // Half the shorter side rounds the ends fully: 38 by 28 gives a radius of 14.
        const qreal radius = qMin(rect.width(), rect.height()) / 2;
        path.addRoundedRect(rect, radius, radius);
        break;
    }
    case Shape::roundedRectangle: path.addRoundedRect(rect, cornerRadius, cornerRadius); break;
    case Shape::circle: {
        // The shorter side is used for both axes, so the circle stays round and centred in an
        // oblong rectangle.
        const qreal side = qMin(rect.width(), rect.height());
        path.addEllipse(QRectF(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side));
        break;
    }
    }
    return path;
}

RemoteButton::RemoteButton(RemoteButtonStyle style, RemoteButtonLabel label, QWidget *parent)
    : QAbstractButton(parent), m_style(std::move(style)), m_label(std::move(label)) {
    setFocusPolicy(Qt::NoFocus);
    // The size is fixed here once; a text set later is elided, not given more room.
    setFixedSize(m_label.frame);
    setAccessibleName(m_label.text);
}

void RemoteButton::setLit(bool lit) {
    if (lit == m_style.isLit)
        return;
    m_style.isLit = lit;
    update();
}

void RemoteButton::setHint(const QString &hint) {
    if (hint == m_label.hint)
        return;
    m_label.hint = hint;
    update();
}

void RemoteButton::setLabelText(const QString &text) {
    if (text == m_label.text)
        return;
    m_label.text = text;
    update();
}

// Being lit is tested before the frame, so an unframed button also turns green and only falls back
// to transparent at rest.
QColor RemoteButton::fillColor() const {
    if (isShownLit())
        return TVPalette::green().resolve(this);
    return m_style.isFramed ? m_style.fill.resolve(this) : QColor(Qt::transparent);
}

QColor RemoteButton::labelColor() const {
    return (isShownLit() ? TVPalette::background() : m_style.tint).resolve(this);
}

void RemoteButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDimmed())
        painter.setOpacity(0.35);
    const QRectF bounds(rect());
    painter.fillPath(m_style.outline(bounds), fillColor());
    if (m_style.isFramed) {
        // A 1-point border inside the shape's edge.
        painter.setPen(QPen(m_style.border.resolve(this), 1));
        painter.setBrush(Qt::NoBrush);
        // A pen 1 wide straddles its path, so the half-point inset keeps the whole stroke within
        // the widget.
        painter.drawPath(m_style.outline(bounds.adjusted(0.5, 0.5, -0.5, -0.5)));
    }

    const QColor colour = labelColor();
    const QFontMetricsF metrics(m_label.font);
    const bool hasSymbol = !m_label.symbol.isEmpty(), hasText = !m_label.text.isEmpty();
    const qreal topHeight = hasSymbol ? m_label.symbolSize : metrics.height();
    QFont hintFont = tvFont(hintPixelSize);
    const qreal hintHeight = m_label.hint.isEmpty() ? 0 : QFontMetricsF(hintFont).height();
    // The symbol or text row and the hint are centred as one block; without a hint, its spacing is
    // dropped too.
    const qreal stackHeight = topHeight + (hintHeight > 0 ? m_label.hintSpacing + hintHeight : 0);
    const qreal top = (bounds.height() - stackHeight) / 2;

    const qreal textWidth = hasText ? metrics.horizontalAdvance(m_label.text) : 0;
    // The text counts for at most the button's width, which keeps an overlong one from pushing the
    // start far to the left.
    const qreal rowWidth = (hasSymbol ? m_label.symbolSize : 0) + (hasSymbol && hasText ? symbolTextSpacing : 0) +
                           qMin(textWidth, bounds.width());
    qreal x = (bounds.width() - rowWidth) / 2;
    if (hasSymbol) {
        const qreal symbolTop = hasText && hintHeight == 0 ? (bounds.height() - m_label.symbolSize) / 2 : top;
        SystemSymbol::paint(painter, m_label.symbol, QRectF(x, symbolTop, m_label.symbolSize, m_label.symbolSize),
                            colour);
        x += m_label.symbolSize + symbolTextSpacing;
    }
    if (hasText) {
        painter.setFont(m_label.font);
        painter.setPen(colour);
        const qreal width = bounds.right() - x;
        painter.drawText(QRectF(x, top, width, topHeight), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         metrics.elidedText(m_label.text, Qt::ElideRight, width));
    }
    if (hintHeight > 0) {
        // One line, shrunk to at most 60 % before it is cut.
        for (qreal scale = 1.0;; scale -= 0.05) {
            hintFont.setPixelSize(qMax(1, int(std::lround(hintPixelSize * scale))));
            if (QFontMetricsF(hintFont).horizontalAdvance(m_label.hint) <= bounds.width() ||
                scale <= hintMinimumScale + 1e-9)
                break;
        }
        painter.setFont(hintFont);
        // Multiplying keeps the dimming: a disabled button's hint is drawn at 0.35 × 0.65, about
        // 0.23.
        painter.setOpacity(painter.opacity() * hintOpacity);
        painter.drawText(QRectF(0, top + topHeight + m_label.hintSpacing, bounds.width(), hintHeight),
                         Qt::AlignCenter | Qt::TextSingleLine,
                         QFontMetricsF(hintFont).elidedText(m_label.hint, Qt::ElideRight, bounds.width()));
    }
}

// A press in a corner of the rectangle outside the rounded shape doesn't count.
bool RemoteButton::hitButton(const QPoint &pos) const { return m_style.outline(QRectF(rect())).contains(pos); }

} // namespace halvorane
