/*
 * Compares colours channel by channel and searches an image row by row for one near enough,
 * stopping at the first match.
 */
#include "support/ImagePixels.h"

namespace halvorane::test {

// Inclusive and blind to alpha: with tolerance 6, red 100 matches 106 but not 107.
bool isNear(const QColor &a, const QColor &b, int tolerance) {
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance;
}

bool shows(const QImage &image, const QColor &color, int tolerance) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (isNear(image.pixelColor(x, y), color, tolerance))
                return true;
    return false;
}

} // namespace halvorane::test
