/*
 * Draws one symbol centred in a fixed frame and leaves click handling to QAbstractButton.
 */
#include "AppShell/Views/Panel/TVSymbolButton.h"

#include "AppShell/Views/Kit/SystemSymbol.h"

#include <QPainter>

namespace halvorane {

TVSymbolButton::TVSymbolButton(const QString &symbol, int symbolSide, QSize frame, QWidget *parent)
    : QAbstractButton(parent), m_symbol(symbol), m_symbolSide(symbolSide), m_frame(frame) {
    setFixedSize(frame);
    // A click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
}

void TVSymbolButton::setSymbol(const QString &symbol) {
    // Callers may set the symbol at every refresh; only a real change repaints.
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    update();
}

void TVSymbolButton::setHelp(const QString &help) {
    setToolTip(help);
    setAccessibleName(help);
}

void TVSymbolButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(!isEnabled() ? 0.35 : isDown() ? 0.7 : 1.0);
    const QRectF square(QPointF(0, 0), QSizeF(m_symbolSide, m_symbolSide));
    // Moves the square to the frame's centre: side 15 in a 22 x 20 frame starts at (3.5, 2.5).
    SystemSymbol::paint(painter, m_symbol, square.translated(QRectF(rect()).center() - square.center()),
                        TVPalette::text().resolve(this));
}

} // namespace halvorane
