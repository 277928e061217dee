/*
 * Draws text and symbols in a colour that is resolved inside each paint event, so a change of
 * appearance needs no more than a repaint. `TVLabel` draws its text itself, `TVSelectableLabel`
 * leaves that to QLabel and passes the colours through its palette, and `TVSymbolLabel` hands a
 * centred square to `SystemSymbol::paint`.
 */
#include "AppShell/Views/Kit/TVLabel.h"

#include "AppShell/Views/Kit/SystemSymbol.h"

#include <QPainter>
#include <QStyle>

namespace halvorane {

TVLabel::TVLabel(const QString &text, const TVDynamicColor &color, QWidget *parent)
    : QLabel(text, parent), m_color(color) {
    // QLabel would otherwise detect markup and measure the text as rich text, while `paintEvent`
    // draws it as plain.
    setTextFormat(Qt::PlainText);
}

TVLabel *tvLabel(const QString &text, TVTextStyle style, const TVDynamicColor &color, QWidget *parent,
                 std::optional<QFont::Weight> weight) {
    auto *label = new TVLabel(text, color, parent);
    label->setFont(tvFont(style, weight));
    return label;
}

TVLabel *tvWrappingLabel(const QString &text, TVTextStyle style, const TVDynamicColor &color, QWidget *parent) {
    TVLabel *label = tvLabel(text, style, color, parent);
    label->setWordWrap(true);
    return label;
}

void TVLabel::setTextColor(const TVDynamicColor &color) {
    m_color = color;
    update();
}

void TVLabel::setElided(bool elided) {
    m_elided = elided;
    // A minimum above 0 overrides QLabel's own minimum hint, so the label can shrink below its
    // text; 0 brings the hint back.
    setMinimumWidth(elided ? 1 : 0);
    setSizePolicy(elided ? QSizePolicy::Ignored : QSizePolicy::Preferred, sizePolicy().verticalPolicy());
    update();
}

void TVLabel::paintEvent(QPaintEvent *) {
    // QLabel's own plain-text drawing, with the pen in place of the palette's text colour.
    QPainter painter(this);
    painter.setPen(m_color.resolve(this));
    const int inset = margin();
    // Swaps left and right alignment in a right-to-left layout.
    int flags = QStyle::visualAlignment(layoutDirection(), alignment());
    if (wordWrap())
        flags |= Qt::TextWordWrap;
    const QRect area = contentsRect().adjusted(inset, inset, -inset, -inset);
    // Cut to the area inside the margins, so the ellipsis fits where the text is drawn.
    const QString shown = m_elided ? fontMetrics().elidedText(text(), Qt::ElideRight, area.width()) : text();
    // NoRole makes the style keep the painter's pen; a palette role would replace the resolved
    // colour.
    style()->drawItemText(&painter, area, flags, palette(), isEnabled(), shown, QPalette::NoRole);
}

TVSelectableLabel::TVSelectableLabel(const QString &text, const TVDynamicColor &color, QWidget *parent)
    : QLabel(text, parent), m_color(color) {
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::LinksAccessibleByMouse);
}

void TVSelectableLabel::paintEvent(QPaintEvent *event) {
    // The selectable text is drawn by QLabel itself, so the colours go into its palette; a change
    // of palette is made only when the appearance asks for other colours.
    QPalette colours = palette();
    const QColor text = m_color.resolve(this), link = TVPalette::blue().resolve(this);
    // Setting a palette asks for another repaint, so doing it without this test would make each
    // paint cause the next.
    if (colours.color(QPalette::WindowText) != text || colours.color(QPalette::Link) != link) {
        colours.setColor(QPalette::WindowText, text);
        colours.setColor(QPalette::Text, text);
        colours.setColor(QPalette::Link, link);
        setPalette(colours);
    }
    QLabel::paintEvent(event);
}

TVSymbolLabel::TVSymbolLabel(const QString &symbol, int points, const TVDynamicColor &color, QWidget *parent)
    : QWidget(parent), m_symbol(symbol), m_points(points), m_color(color) {
    // The size hint is then the exact size, which `setSymbol` never changes.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TVSymbolLabel::setSymbol(const QString &symbol, const TVDynamicColor &color) {
    m_symbol = symbol;
    m_color = color;
    update();
}

void TVSymbolLabel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF square(QPointF(0, 0), QSizeF(m_points, m_points));
    // Moves the square so that both centres meet: 20 points in a 30 by 24 widget start at (5, 2).
    SystemSymbol::paint(painter, m_symbol, square.translated(QRectF(rect()).center() - square.center()),
                        m_color.resolve(this));
}

} // namespace halvorane
