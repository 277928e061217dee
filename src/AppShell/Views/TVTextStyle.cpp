/*
 * Builds fonts for the named text styles by putting a fixed pixel size and a weight on the
 * application's font.
 */
#include "AppShell/Views/TVTextStyle.h"

#include <QGuiApplication>

namespace halvorane {

int pixelSize(TVTextStyle style) {
    switch (style) {
    case TVTextStyle::title2: return 17;
    case TVTextStyle::title3: return 15;
    case TVTextStyle::body: return 13;
    case TVTextStyle::callout: return 12;
    case TVTextStyle::caption: return 10;
    }
    // Reached only by a value outside the named styles, which gets the body size.
    return 13;
}

QFont tvFont(TVTextStyle style, QFont::Weight weight) { return tvFont(pixelSize(style), weight); }

QFont tvFont(int pixelSize, QFont::Weight weight) {
    QFont font = QGuiApplication::font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

} // namespace halvorane
