/*
 * Both answers are optional, and each function gives up with an empty one as soon as a step finds
 * nothing. The foreground is read from a window property through the X connection. The background
 * is counted from the border pixels of a screen grab and needs no X calls of its own.
 */
#include "Platform/SystemTray.h"

#include "Platform/X11Connection.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <algorithm>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace halvorane::SystemTray {

std::optional<QColor> foregroundColor() {
    X11Connection *x = X11Connection::shared();
    if (!x)
        return std::nullopt;
    Display *display = x->display();
    const QByteArray selection = "_NET_SYSTEM_TRAY_S" + QByteArray::number(DefaultScreen(display));
    const Window manager = XGetSelectionOwner(display, XInternAtom(display, selection.constData(), False));
    if (manager == None)
        return std::nullopt;
    // Twelve 16-bit components: foreground, error, warning and success, red, green and blue each.
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char *data = nullptr;
    std::optional<QColor> color;
    // The manager's window can vanish after its owner was read, so the request runs under the
    // error check.
    const int status = x->checked([&] {
        XGetWindowProperty(display, manager, XInternAtom(display, "_NET_SYSTEM_TRAY_COLORS", False), 0, 12, False,
                           XA_CARDINAL, &type, &format, &count, &remaining, &data);
    });
    if (status == 0 && data && type == XA_CARDINAL && format == 32 && count >= 3) {
        // Xlib returns format 32 items as longs, even where a long has 64 bits.
        const auto *components = reinterpret_cast<const long *>(data);
        // Keeps the high byte of 16 bits: 0x8000 becomes 128.
        const auto channel = [&](int i) { return int((components[i] & 0xFFFF) >> 8); };
        color = QColor(channel(0), channel(1), channel(2));
    }
    if (data)
        XFree(data);
    return color;
}

std::optional<QColor> backgroundColor(const QRect &icon) {
    QScreen *screen = icon.isEmpty() ? nullptr : QGuiApplication::screenAt(icon.center());
    if (!screen)
        return std::nullopt;
    // The grab counts from the screen's own corner: x 1930 on a screen starting at 1920 becomes
    // 10.
    const QRect local = icon.translated(-screen->geometry().topLeft());
    const QImage pixels = screen->grabWindow(0, local.x(), local.y(), local.width(), local.height()).toImage();
    if (pixels.isNull())
        return std::nullopt;
    QHash<QRgb, int> counts;
    const int right = pixels.width() - 1, bottom = pixels.height() - 1;
    for (int x = 0; x <= right; ++x) {
        ++counts[pixels.pixel(x, 0)];
        ++counts[pixels.pixel(x, bottom)];
    }
    // Starts below the top row and stops above the bottom one, so the corners are not counted
    // again.
    for (int y = 1; y < bottom; ++y) {
        ++counts[pixels.pixel(0, y)];
        ++counts[pixels.pixel(right, y)];
    }
    const auto commonest = std::max_element(counts.cbegin(), counts.cend());
    return QColor::fromRgb(commonest.key());
}

} // namespace halvorane::SystemTray
