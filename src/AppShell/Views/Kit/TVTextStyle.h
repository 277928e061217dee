#pragma once
// The text styles the views name, as fonts of the program's one family at fixed pixel sizes (not
// scaled from the desktop's font size): title 2 17, title 3 15, headline 13 semibold, body 13,
// callout 12, caption 10, caption 2 10.

#include <QFont>
#include <optional>

namespace halvorane {

enum class TVTextStyle { title2, title3, headline, body, callout, caption, caption2 };

// The one font family of every window, so that the program looks the same on every desktop
// (Debian's fonts-dejavu-core).
inline constexpr const char *tvFontFamily = "DejaVu Sans";

int pixelSize(TVTextStyle style);
// The style's font; `weight` replaces the style's own (headline: semibold).
QFont tvFont(TVTextStyle style, std::optional<QFont::Weight> weight = std::nullopt);
// Makes the family at the body size the application's font, for every widget that sets none.
void applyTVFont();
// The family at a size of its own, in pixels.
QFont tvFont(int pixelSize, QFont::Weight weight = QFont::Normal);

} // namespace halvorane
