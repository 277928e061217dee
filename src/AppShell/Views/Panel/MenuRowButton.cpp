/*
 * Draws a menu row by hand on top of QAbstractButton, which still supplies the clicking. The enter
 * and leave handlers keep a hover flag and ask for a repaint, and paintEvent reads that flag. The
 * size hint and the painting share the same margins and symbol column, so a change to one set of
 * numbers needs the same change in the other.
 */
#include "AppShell/Views/Panel/MenuRowButton.h"

#include "AppShell/Views/Kit/SystemSymbol.h"
#include "AppShell/Views/Kit/TVPalette.h"
#include "AppShell/Views/Kit/TVTextStyle.h"

#include <QMouseEvent>
#include <QPainter>

namespace halvorane {

MenuRowButton::MenuRowButton(const QString &title, const QString &systemImage, const QString &shortcut, QWidget *parent)
    : QAbstractButton(parent), m_systemImage(systemImage), m_shortcut(shortcut) {
    setText(title);
    setFont(tvFont(TVTextStyle::body));
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize MenuRowButton::sizeHint() const {
    const QFontMetrics metrics(font());
    const int shortcutWidth = m_shortcut.isEmpty() ? 0 : 12 + metrics.horizontalAdvance(m_shortcut);
    // With a title 80 wide and a shortcut 30 wide the width is 6 + 16 + 7 + 80 + (12 + 30) + 6 =
    // 157.
    return {6 + 16 + 7 + metrics.horizontalAdvance(text()) + shortcutWidth + 6, metrics.height() + 8};
}

void MenuRowButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1.0 : 0.35);
    if (m_isHovered && isEnabled()) {
        QColor highlight = TVPalette::text().resolve(this);
        highlight.setAlphaF(0.1f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(highlight);
        painter.drawRoundedRect(rect(), 5, 5);
    }
    const QColor color = TVPalette::text().resolve(this);
    const QRect content = rect().adjusted(6, 4, -6, -4);
    SystemSymbol::paint(painter, m_systemImage, QRectF(content.left(), content.center().y() - 7.5, 15, 15), color);
    painter.setFont(font());
    painter.setPen(color);
    // The text starts 6 + 16 + 7 = 29 from the row's left edge, clear of the symbol.
    painter.drawText(content.adjusted(16 + 7, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
    if (!m_shortcut.isEmpty()) {
        QColor secondary = color;
        secondary.setAlphaF(0.55f);
        painter.setPen(secondary);
        painter.drawText(content, Qt::AlignRight | Qt::AlignVCenter, m_shortcut);
    }
}

void MenuRowButton::enterEvent(QEnterEvent *event) {
    m_isHovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void MenuRowButton::leaveEvent(QEvent *event) {
    m_isHovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void MenuRowButton::mouseReleaseEvent(QMouseEvent *event) {
    // Stored before the base class runs, because that call emits clicked() and its handlers may
    // read clickModifiers().
    m_clickModifiers = event->modifiers();
    QAbstractButton::mouseReleaseEvent(event);
}

} // namespace halvorane
