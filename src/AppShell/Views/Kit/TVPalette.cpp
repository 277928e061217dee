/*
 * Turns pairs of dark and light colours into a QColor at the moment of use. The appearance comes
 * from the nearest widget upwards that sets its own, then from the desktop's setting, then from
 * the application palette. The first look at the desktop also connects a handler that repaints all
 * widgets when the setting changes, which is enough for colours resolved while painting.
 * `controlPalette` carries the same colours to stock controls, and `applyTVWindowStyle` paints the
 * background beneath a window.
 */
#include "AppShell/Views/Kit/TVPalette.h"

#include "Platform/DesktopAppearance.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPalette>
#include <QWidget>

namespace halvorane {

QColor TVDynamicColor::resolve(std::optional<Appearance> appearance) const {
    // An absent appearance is not equal to dark, so it takes the light value.
    const quint32 value = appearance == Appearance::dark ? m_dark : m_light;
    // The value is laid out as 0xRRGGBB: 0x35D6A0 splits into 53, 214 and 160, each divided by
    // 255. The result is opaque.
    return QColor::fromRgbF(float(((value >> 16) & 0xFF) / 255.0), float(((value >> 8) & 0xFF) / 255.0),
                            float((value & 0xFF) / 255.0), 1.0f);
}

QColor TVDynamicColor::resolve(const QWidget *widget) const { return resolve(TVPalette::appearanceOf(widget)); }

namespace TVPalette {

// Each use defines an accessor around a local static, built on the first call, so a colour can be
// asked for even while other statics are being set up. The dark value comes before the light one.
#define HALVORANE_PALETTE_COLOR(name, dark, light)                                                                     \
    const TVDynamicColor &name() {                                                                                     \
        static const TVDynamicColor color(dark, light);                                                                \
        return color;                                                                                                  \
    }

HALVORANE_PALETTE_COLOR(windowBackground, 0x070C17, 0xEEF2F8)
HALVORANE_PALETTE_COLOR(card, 0x141B2B, 0xFFFFFF)
HALVORANE_PALETTE_COLOR(cardBorder, 0x9AA6B8, 0xA3AEC2)
HALVORANE_PALETTE_COLOR(text, 0xE8EEF7, 0x141B2B)
HALVORANE_PALETTE_COLOR(secondaryText, 0x8FA0BB, 0x56647C)
HALVORANE_PALETTE_COLOR(controlFill, 0x222C42, 0xE6EBF4)
HALVORANE_PALETTE_COLOR(controlBorder, 0x4A5877, 0xC2CCDD)
HALVORANE_PALETTE_COLOR(green, 0x35D6A0, 0x0C8F63)
HALVORANE_PALETTE_COLOR(amber, 0xF5B53F, 0xA66A10)
HALVORANE_PALETTE_COLOR(red, 0xFF6B5E, 0xD1352B)
HALVORANE_PALETTE_COLOR(blue, 0x3B8CFF, 0x1D6FE0)
HALVORANE_PALETTE_COLOR(track, 0x26324A, 0xCBD4E2)
HALVORANE_PALETTE_COLOR(stand, 0x7C879A, 0x8A95A9)
HALVORANE_PALETTE_COLOR(menuFill, 0x14336E, 0xDCE8FF)
HALVORANE_PALETTE_COLOR(menuBorder, 0xCFE0FF, 0x3B6FD0)

#undef HALVORANE_PALETTE_COLOR

const TVDynamicColor &background() { return windowBackground(); }

// Matches exact lower-case names only. Any other name gives no appearance, which `resolve` draws
// as light.
std::optional<Appearance> bestMatch(const QString &appearanceName) {
    if (appearanceName == QLatin1String("light"))
        return Appearance::light;
    if (appearanceName == QLatin1String("dark"))
        return Appearance::dark;
    return std::nullopt;
}

namespace {

// The desktop's setting, followed: every widget repaints when it changes, and every colour is
// resolved anew as it paints.
const DesktopAppearance &followedDesktop() {
    // The initialiser of a static runs once, so the handler is connected once however often
    // colours are resolved.
    static const DesktopAppearance &desktop = []() -> const DesktopAppearance & {
        DesktopAppearance &shared = DesktopAppearance::shared();
        QObject::connect(&shared, &DesktopAppearance::colorSchemeChanged, &shared, [] {
            const QWidgetList widgets = QApplication::allWidgets();
            for (QWidget *widget : widgets)
                widget->update();
        });
        return shared;
    }();
    return desktop;
}

} // namespace

Appearance desktopAppearance() {
    // Reading the setting through `followedDesktop` also makes sure that changes to it are
    // followed from then on.
    switch (followedDesktop().colorScheme()) {
    case DesktopAppearance::ColorScheme::dark: return Appearance::dark;
    case DesktopAppearance::ColorScheme::light: return Appearance::light;
    case DesktopAppearance::ColorScheme::noPreference: break;
    }
    // With no preference the default window colour decides. Lightness runs from 0 to 255: a window
    // of #202020 has 32 and counts as dark, one of #F0F0F0 has 240 and counts as light.
    return QApplication::palette().color(QPalette::Window).lightness() < 128 ? Appearance::dark : Appearance::light;
}

std::optional<Appearance> appearanceOf(const QWidget *widget) {
    // Without a widget the desktop is not asked, so such colours come out light.
    if (!widget)
        return std::nullopt;
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const QVariant own = w->property(appearanceProperty);
        // The nearest widget with the property ends the walk even when its name is unknown; the
        // result is then light, not the desktop's setting. The walk also passes from a child
        // window to its parent window.
        if (own.isValid())
            return bestMatch(own.toString());
    }
    return desktopAppearance();
}

// The palette is a copy holding colours as they are now. It does not follow a later change of
// appearance, so the caller has to build it again.
QPalette controlPalette(const QWidget *widget, QPalette palette) {
    const QColor text = TVPalette::text().resolve(widget);
    const QColor fill = TVPalette::controlFill().resolve(widget);
    const QColor border = TVPalette::controlBorder().resolve(widget);
    // The disabled group keeps the colours of the palette passed in.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::PlaceholderText, TVPalette::secondaryText().resolve(widget));
        palette.setColor(group, QPalette::ButtonText, TVPalette::secondaryText().resolve(widget));
        palette.setColor(group, QPalette::Base, fill);
        palette.setColor(group, QPalette::Window, TVPalette::background().resolve(widget));
        palette.setColor(group, QPalette::Button, fill);
        // Styles shade raised and sunken edges with these roles. One fill colour and one border
        // colour leave the controls flat.
        palette.setColor(group, QPalette::Light, fill);
        palette.setColor(group, QPalette::Mid, border);
        palette.setColor(group, QPalette::Dark, border);
        palette.setColor(group, QPalette::Shadow, border);
        palette.setColor(group, QPalette::Highlight, TVPalette::blue().resolve(widget));
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
    }
    return palette;
}

} // namespace TVPalette

namespace SystemColor {

const TVDynamicColor &orange() {
    static const TVDynamicColor color(0xFF9F0A, 0xFF9500);
    return color;
}

// A different pair from `TVPalette::red`, so the namespace decides which red a caller gets.
const TVDynamicColor &red() {
    static const TVDynamicColor color(0xFF453A, 0xFF3B30);
    return color;
}

const TVDynamicColor &green() {
    static const TVDynamicColor color(0x30D158, 0x28A745);
    return color;
}

} // namespace SystemColor

namespace {

// Paints the palette background under a window's own painting, resolved anew on every paint.
class WindowBackgroundPainter : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint) {
            auto *window = static_cast<QWidget *>(watched);
            // The temporary painter ends with this statement, before the window's own paint event
            // opens another.
            QPainter(window).fillRect(window->rect(), TVPalette::windowBackground().resolve(window));
        }
        // The event goes on to the window, whose own painting then lies over the background.
        return false;
    }
};

} // namespace

void applyTVWindowStyle(QWidget *window) {
    // Styling a window again adds no second filter.
    for (QObject *child : window->children())
        if (dynamic_cast<WindowBackgroundPainter *>(child))
            return;
    // The filter covers the whole rectangle itself, so the automatic fill from the widget's
    // palette is turned off.
    window->setAutoFillBackground(false);
    // The filter is a child of the window and is deleted with it.
    window->installEventFilter(new WindowBackgroundPainter(window));
}

} // namespace halvorane
