#pragma once
// The sound-wave curve of the TV screen: one crest whose height follows the strength; stroked by
// the caller.

#include <QPainterPath>
#include <QRectF>

namespace halvorane {

struct TVWaveShape {
    double strength = 0; // 0…1 in use; the only animated value
    double offset = 0;   // vertical shift in points

    // The crest's height above the baseline in a rectangle of that height.
    double crestHeight(double height) const { return (height - 14) * strength * 0.7 + 2; }
    // The open curve in a rectangle.
    QPainterPath path(const QRectF &rect) const;
};

} // namespace halvorane
