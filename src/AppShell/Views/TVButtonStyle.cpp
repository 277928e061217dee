/*
 * Hands a button style down the widget tree and draws the buttons that use it. apply() stores the
 * style as a property on a widget, and a button looks it up through effective() whenever it needs
 * its size, shape or colours, so a change takes effect without being copied to each button. The
 * painted shape and the clickable one both come from capsuleRect() and so agree.
 */
#include "AppShell/Views/TVButtonStyle.h"

#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>

namespace halvorane {

namespace {
constexpr const char *styleProperty = "tvButtonStyle";
constexpr int capsuleHeight = 28;
constexpr int horizontalPadding = 11;
} // namespace

void TVButtonStyle::apply(QWidget *widget) const {
    widget->setProperty(styleProperty, QVariant::fromValue(*this));
    widget->update();
    // Buttons at any depth below may now have another size hint, which their layouts must ask for
    // again.
    for (QWidget *child : widget->findChildren<TVButton *>())
        child->updateGeometry();
}

TVButtonStyle TVButtonStyle::effective(const QWidget *widget) {
    // The search starts at the widget itself and goes outwards, so the nearest style wins. Without
    // one the default style applies.
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const QVariant style = w->property(styleProperty);
        if (style.canConvert<TVButtonStyle>())
            return style.value<TVButtonStyle>();
    }
    return {};
}

TVButton::TVButton(const QString &text, QWidget *parent) : QAbstractButton(parent) {
    setText(text);
    setAttribute(Qt::WA_Hover);
}

QFont TVButton::labelFont(const TVButtonStyle &style) const {
    // The body font for a sized button; the slightly smaller callout font for the capsule.
    QFont font = this->font();
    // A font set in points reports a pixel size of -1, so the step down is made in the unit the
    // font uses.
    if (!style.size) {
        if (font.pixelSize() > 0)
            font.setPixelSize(font.pixelSize() - 1);
        else
            font.setPointSizeF(font.pointSizeF() - 1);
    }
    return font;
}

QSize TVButton::sizeHint() const {
    const TVButtonStyle style = TVButtonStyle::effective(this);
    if (style.size)
        return style.size->toSize();
    const int labelWidth = QFontMetrics(labelFont(style)).horizontalAdvance(text());
    // A label 50 pixels wide gives 72 by 28.
    return {labelWidth + 2 * horizontalPadding, capsuleHeight};
}

QRectF TVButton::capsuleRect() const {
    const TVButtonStyle style = TVButtonStyle::effective(this);
    // Without a size the capsule spans the width at its fixed height and is centred: in a widget
    // 40 high it starts at 6.
    const QSizeF size = style.size.value_or(QSizeF(width(), capsuleHeight));
    return QRectF((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(), size.height());
}

QColor TVButton::fillColor() const {
    const TVButtonStyle style = TVButtonStyle::effective(this);
    if (style.isPrimary)
        return TVPalette::green().resolve(this);
    // The hover flag can still be set when the button is disabled, so both are tested.
    return (m_isHovered && isEnabled() ? TVPalette::controlBorder() : TVPalette::controlFill()).resolve(this);
}

qreal TVButton::drawnOpacity() const {
    if (!isEnabled())
        return 0.35;
    return isDown() ? 0.7 : 1.0;
}

void TVButton::paintEvent(QPaintEvent *) {
    const TVButtonStyle style = TVButtonStyle::effective(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(drawnOpacity());
    const QRectF capsule = capsuleRect();
    const qreal radius = capsule.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(fillColor());
    painter.drawRoundedRect(capsule, radius, radius);
    // The border lies inside the capsule's edge.
    painter.setPen(QPen(TVPalette::controlBorder().resolve(this), 1));
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so half its width of 1 is taken off each side.
    const QRectF inner = capsule.adjusted(0.5, 0.5, -0.5, -0.5);
    painter.drawRoundedRect(inner, inner.height() / 2, inner.height() / 2);
    painter.setFont(labelFont(style));
    painter.setPen((style.isPrimary ? TVPalette::background() : style.tint).resolve(this));
    // A style with a fixed size ignores the text's length, so the label may have to be cut.
    const QString label = painter.fontMetrics().elidedText(text(), Qt::ElideRight, int(capsule.width()));
    painter.drawText(capsule, Qt::AlignCenter | Qt::TextSingleLine, label);
}

// Clicks beside the capsule or in its cut-off corners do not count.
bool TVButton::hitButton(const QPoint &pos) const {
    const QRectF capsule = capsuleRect();
    QPainterPath path;
    path.addRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    return path.contains(pos);
}

void TVButton::enterEvent(QEnterEvent *event) {
    m_isHovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void TVButton::leaveEvent(QEvent *event) {
    m_isHovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

bool TVButton::event(QEvent *event) {
    // Another parent can bring another inherited style, and with it another size.
    if (event->type() == QEvent::ParentChange)
        updateGeometry();
    return QAbstractButton::event(event);
}

} // namespace halvorane
