#pragma once
// The text styles the views name, as fonts of the application's family at fixed pixel sizes
// (not scaled from the desktop's font size): title 2 17, title 3 15, body 13, callout 12,
// caption 10.

#include <QFont>

namespace halvorane {

enum class TVTextStyle { title2, title3, body, callout, caption };

int pixelSize(TVTextStyle style);
QFont tvFont(TVTextStyle style, QFont::Weight weight = QFont::Normal);
// The application's family at a size of its own, in pixels.
QFont tvFont(int pixelSize, QFont::Weight weight = QFont::Normal);

} // namespace halvorane
