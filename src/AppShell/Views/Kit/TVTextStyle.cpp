/*
 * Turns a named style or a bare pixel size into a font of the one family, with sizes in pixels so
 * that screen resolution settings do not scale them.
 */
#include "AppShell/Views/Kit/TVTextStyle.h"

#include <QApplication>

namespace halvorane {

int pixelSize(TVTextStyle style) {
    switch (style) {
    case TVTextStyle::title2: return 17;
    case TVTextStyle::title3: return 15;
    case TVTextStyle::headline: return 13;
    case TVTextStyle::body: return 13;
    case TVTextStyle::callout: return 12;
    case TVTextStyle::caption: return 10;
    case TVTextStyle::caption2: return 10;
    }
    // Reached only by a value outside the enum. As the switch has no default, compilers can warn
    // when a new style lacks a size.
    return 13;
}

QFont tvFont(TVTextStyle style, std::optional<QFont::Weight> weight) {
    QFont font(QString::fromLatin1(tvFontFamily));
    font.setPixelSize(pixelSize(style));
    // A given weight wins even for a headline.
    font.setWeight(weight.value_or(style == TVTextStyle::headline ? QFont::DemiBold : QFont::Normal));
    return font;
}

QFont tvFont(int pixelSize, QFont::Weight weight) {
    QFont font(QString::fromLatin1(tvFontFamily));
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

void applyTVFont() { QApplication::setFont(tvFont(TVTextStyle::body)); }

} // namespace halvorane
