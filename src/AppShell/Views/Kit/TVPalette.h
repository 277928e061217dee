#pragma once
// The fifteen named colours every window and view draws with. Each has a dark and a light value
// and is resolved for the appearance of the widget it is drawn in, at drawing time.

#include <QColor>
#include <QPalette>
#include <QString>
#include <optional>

class QWidget;

namespace halvorane {

enum class Appearance { light, dark };

// One dynamic colour: two 24-bit RRGGBB values and the rule that picks one for an appearance.
class TVDynamicColor {
public:
    constexpr TVDynamicColor(quint32 dark, quint32 light) : m_dark(dark), m_light(light) {}

    // The provider: the dark value for the dark appearance; the light value for the light one and
    // for an appearance that matches neither.
    QColor resolve(std::optional<Appearance> appearance) const;
    // Resolved for the appearance the widget is shown in (`TVPalette::appearanceOf`).
    QColor resolve(const QWidget *widget) const;

    quint32 darkValue() const { return m_dark; }
    quint32 lightValue() const { return m_light; }

private:
    quint32 m_dark;
    quint32 m_light;
};

namespace TVPalette {

const TVDynamicColor &background();
const TVDynamicColor &card();
const TVDynamicColor &cardBorder();
const TVDynamicColor &text();
const TVDynamicColor &secondaryText();
const TVDynamicColor &controlFill();
const TVDynamicColor &controlBorder();
const TVDynamicColor &green();
const TVDynamicColor &amber();
const TVDynamicColor &red();
const TVDynamicColor &blue();
const TVDynamicColor &track();
const TVDynamicColor &stand();
const TVDynamicColor &menuFill();
const TVDynamicColor &menuBorder();
// The window form of the background: the very same colour object.
const TVDynamicColor &windowBackground();

// The widget property that gives a widget and its children an appearance of their own
// ("dark" or "light"), as a window may carry one apart from the desktop's.
inline constexpr const char *appearanceProperty = "tvAppearance";

// The best match among light and dark for an appearance name; none for any other name.
std::optional<Appearance> bestMatch(const QString &appearanceName);
// The desktop's appearance: its light or dark setting, else the application palette's (a dark
// window colour means dark). Widgets repaint when the setting changes.
Appearance desktopAppearance();
// The appearance a widget is drawn in: the nearest `appearanceProperty` on it or an ancestor,
// else the desktop's. No widget, or a property naming neither appearance, matches nothing.
std::optional<Appearance> appearanceOf(const QWidget *widget);

// Qt's colour roles for a standard control (a text field, a scroll bar) drawn in the appearance the
// widget is shown in: text, placeholder and selection from the palette's text colours, the field
// and the buttons in the control colours. Controls apply it as they paint.
QPalette controlPalette(const QWidget *widget, QPalette palette);

} // namespace TVPalette

// The desktop's standard colours that some views use in place of the palette's: orange for
// warnings, red for failures, green for success, each with a dark and a light value.
namespace SystemColor {
const TVDynamicColor &orange();
const TVDynamicColor &red();
const TVDynamicColor &green();
} // namespace SystemColor

// The window style of every window: the palette background behind the whole window. (Window
// managers draw the title bar on X11; it cannot be made transparent from the program.)
void applyTVWindowStyle(QWidget *window);

} // namespace halvorane
