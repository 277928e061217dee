/*
 * Keeps a button style as a dynamic property on widgets and draws capsule buttons from it. Size,
 * colours and painting each look the style up through the parents anew, so a button holds no copy
 * and one added later to a styled container takes that style too. Painting and hit testing use one
 * capsule rectangle, so presses count only where the capsule is drawn.
 */
#include "AppShell/Views/Kit/TVButtonStyle.h"

#include "AppShell/Views/Kit/SystemSymbol.h"
#include "AppShell/Views/Kit/TVTextStyle.h"

#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>

namespace halvorane {

namespace {
constexpr const char *styleProperty = "tvButtonStyle";
constexpr int capsuleHeight = 28;
constexpr int horizontalPadding = 11;
constexpr int symbolGap = 5;
} // namespace

void TVButtonStyle::apply(QWidget *widget) const {
    // The property holds a copy, so changing this object later has no effect until it is applied
    // again.
    widget->setProperty(styleProperty, QVariant::fromValue(*this));
    widget->update();
    // The size hint depends on the style, so layouts must ask for it again; the search reaches
    // buttons at every depth below the widget.
    for (QWidget *child : widget->findChildren<TVButton *>())
        child->updateGeometry();
}

TVButtonStyle TVButtonStyle::effective(const QWidget *widget) {
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const QVariant style = w->property(styleProperty);
        // A widget without the property yields an invalid variant, which cannot convert, and the
        // walk goes on. The nearest style is taken whole and not merged: an inner style that sets
        // only a tint also drops an outer `size`.
        if (style.canConvert<TVButtonStyle>())
            return style.value<TVButtonStyle>();
    }
    return {};
}

TVButton::TVButton(const QString &text, QWidget *parent) : QAbstractButton(parent) {
    setText(text);
    setAttribute(Qt::WA_Hover);
}

TVButton *tvButton(const QString &text, QWidget *parent) {
    auto *button = new TVButton(text, parent);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

TVButton::TVButton(const QString &text, const QString &symbol, QWidget *parent) : TVButton(text, parent) {
    m_symbol = symbol;
}

int TVButton::labelWidth(const QFont &font) const {
    const int textWidth = text().isEmpty() ? 0 : QFontMetrics(font).horizontalAdvance(text());
    if (m_symbol.isEmpty())
        return textWidth;
    // The gap counts only when there is text: with a symbol side of 15 and a text 40 wide the
    // label is 15 + 5 + 40 = 60, without text just 15.
    return symbolSide(font) + (textWidth > 0 ? symbolGap + textWidth : 0);
}

QFont TVButton::labelFont(const TVButtonStyle &style) const {
    // The body font for a sized button; the slightly smaller callout font for the capsule.
    return tvFont(style.size ? TVTextStyle::body : TVTextStyle::callout);
}

QSize TVButton::sizeHint() const {
    const TVButtonStyle style = TVButtonStyle::effective(this);
    // An exact size ignores the label's width; text that does not fit is cut when painted.
    if (style.size)
        return style.size->toSize();
    return {labelWidth(labelFont(style)) + 2 * horizontalPadding, capsuleHeight};
}

QRectF TVButton::capsuleRect() const {
    const TVButtonStyle style = TVButtonStyle::effective(this);
    // An ordinary capsule takes the full width but never more than its fixed height. In a 100 by
    // 40 widget it lies at (0, 6), 100 by 28, and the strips above and below stay empty.
    const QSizeF size = style.size.value_or(QSizeF(width(), capsuleHeight));
    return QRectF((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(), size.height());
}

QColor TVButton::fillColor() const {
    const TVButtonStyle style = TVButtonStyle::effective(this);
    // Decided before hovering, so a primary button keeps its fill under the mouse.
    if (style.isPrimary)
        return TVPalette::green().resolve(this);
    return (m_isHovered && isEnabled() ? TVPalette::controlBorder() : TVPalette::controlFill()).resolve(this);
}

qreal TVButton::drawnOpacity() const {
    // Tested first, so a disabled button looks the same whether or not it is down.
    if (!isEnabled())
        return 0.35;
    return isDown() ? 0.7 : 1.0;
}

void TVButton::paintEvent(QPaintEvent *) {
    const TVButtonStyle style = TVButtonStyle::effective(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Set before anything is drawn, so fill, border and label fade alike.
    painter.setOpacity(drawnOpacity());
    const QRectF capsule = capsuleRect();
    const qreal radius = capsule.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(fillColor());
    painter.drawRoundedRect(capsule, radius, radius);
    // The border lies inside the capsule's edge.
    painter.setPen(QPen(TVPalette::controlBorder().resolve(this), 1));
    painter.setBrush(Qt::NoBrush);
    // A pen 1 wide reaches half a unit to each side of its path, hence the inset of 0.5.
    const QRectF inner = capsule.adjusted(0.5, 0.5, -0.5, -0.5);
    painter.drawRoundedRect(inner, inner.height() / 2, inner.height() / 2);
    const QFont font = labelFont(style);
    const QColor labelColor = (style.isPrimary ? TVPalette::background() : style.tint).resolve(this);
    painter.setFont(font);
    painter.setPen(labelColor);
    QRectF label = capsule;
    if (!m_symbol.isEmpty()) {
        // The symbol and the text, centred together.
        const int side = symbolSide(font);
        // Limiting the width to the capsule's makes a label that is too long start at the
        // capsule's left edge instead of outside it.
        const qreal left = capsule.center().x() - qMin<qreal>(labelWidth(font), capsule.width()) / 2;
        SystemSymbol::paint(painter, m_symbol, QRectF(left, capsule.center().y() - side / 2.0, side, side), labelColor);
        // The text gets what is left up to the capsule's right edge. A 60-wide label in a 100-wide
        // capsule starts at 20; with a symbol of 15 the text begins at 40 and has 60 to fit in.
        label.setLeft(left + side + symbolGap);
        label.setWidth(capsule.right() - label.left());
        if (text().isEmpty())
            return;
        painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         painter.fontMetrics().elidedText(text(), Qt::ElideRight, int(label.width())));
        return;
    }
    const QString elided = painter.fontMetrics().elidedText(text(), Qt::ElideRight, int(capsule.width()));
    painter.drawText(label, Qt::AlignCenter | Qt::TextSingleLine, elided);
}

// QAbstractButton asks this for mouse presses; the corners outside the rounded ends belong to the
// widget but do not press it.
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
    // A new parent can bring another inherited style and with it another size hint.
    if (event->type() == QEvent::ParentChange)
        updateGeometry();
    return QAbstractButton::event(event);
}

} // namespace halvorane
