/*
 * Joins two cubic curves: the first climbs from the left edge to the crest at 0.47 of the width,
 * the second falls, dipping below the baseline before the right edge.
 */
#include "AppShell/Views/Panel/TVWaveShape.h"

namespace halvorane {

QPainterPath TVWaveShape::path(const QRectF &rect) const {
    const double w = rect.width();
    const double a = crestHeight(rect.height());
    const double y0 = rect.center().y() + a / 3 + offset;
    const double x = rect.left();
    QPainterPath curve(QPointF(x, y0));
    curve.cubicTo(QPointF(x + 0.23 * w, y0), QPointF(x + 0.27 * w, y0 - a), QPointF(x + 0.47 * w, y0 - a));
    curve.cubicTo(QPointF(x + 0.68 * w, y0 - a), QPointF(x + 0.74 * w, y0 + a / 3), QPointF(rect.right(), y0));
    return curve;
}

} // namespace halvorane
