#pragma once
// Looking for a colour in a drawn image: views are checked by what they paint, not by their settings.

#include <QColor>
#include <QImage>

namespace halvorane::test {

// Whether each channel of the two colours differs by at most `tolerance`.
bool isNear(const QColor &a, const QColor &b, int tolerance = 6);
// Whether the image shows a pixel of about that colour.
bool shows(const QImage &image, const QColor &color, int tolerance = 6);

} // namespace halvorane::test
