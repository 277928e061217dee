#pragma once
// The few symbol images the windows draw, named by their system symbol names and drawn in one
// colour at any size.

#include <QColor>
#include <QPixmap>
#include <QRectF>
#include <QString>

class QPainter;

namespace halvorane::SystemSymbol {

// Whether a symbol of that name exists.
bool exists(const QString &name);
// Draws the symbol fitted into `rect` (keeping its square shape, centred); unknown names draw nothing.
void paint(QPainter &painter, const QString &name, const QRectF &rect, const QColor &color);
// The symbol as a square image `points` wide, for the device pixel ratio given.
QPixmap pixmap(const QString &name, int points, const QColor &color, qreal devicePixelRatio = 1.0);

} // namespace halvorane::SystemSymbol
