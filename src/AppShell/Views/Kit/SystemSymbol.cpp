/*
 * Draws named symbols from SVG fragments held in a table inside the program. A lookup by name
 * finds the fragment, `paint` wraps it in an svg element, puts the colour's hex text in place of
 * the colour word and renders it into a centred square. `pixmap` takes the same path on a
 * transparent image of its own. The table is built on first use and only read afterwards. Nothing
 * rendered is cached, so every paint of a known symbol parses its SVG again.
 */
#include "AppShell/Views/Kit/SystemSymbol.h"

#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

namespace halvorane::SystemSymbol {

namespace {

// 24 x 24 outlines; "currentColor" is replaced by the colour asked for.
const QHash<QString, QByteArray> &outlines() {
    // The body common to the three speaker symbols; the waves or the cross are separate elements
    // joined after it.
    static const QByteArray speaker = "<path fill='currentColor' d='M2 9h4.5L12 4.5v15L6.5 15H2z'/>";
    // Bare path data, not an element: it is joined into the `d` attribute of a filled outline.
    // Under that path's evenodd rule a shape lying inside another becomes a hole, so the bar (y 8
    // to 14.6) and the dot (y 16.4 to 18.8) are cut out and show what is behind.
    static const QByteArray exclamationHoles = "M10.8 8h2.4v6.6h-2.4zM10.8 16.4h2.4v2.4h-2.4z";
    // Strokes in the symbols' own weight, and the ring of the circled ones.
    static const auto stroke = [](const char *width, const QByteArray &path) {
        // Wrapping `width` in a QByteArray makes the first `+` a joining of strings, as two
        // character pointers cannot be added. The attributes stand in single quotes, so `path`
        // must hold none.
        return "<path fill='none' stroke='currentColor' stroke-width='" + QByteArray(width) +
               "' stroke-linecap='round' stroke-linejoin='round' d='" + path + "'/>";
    };
    // An SVG arc that ends where it starts draws nothing, so the circle is made of two half arcs,
    // from (12,2) down to (12,22) and back. With half of the 2-unit stroke outside the radius of
    // 10, its outer edge lies at 11, the radius of the filled exclamation mark and check mark
    // circles.
    static const QByteArray ring = stroke("2", "M12 2a10 10 0 1 1 0 20a10 10 0 1 1 0-20Z");
    // The numbers are written with a point as the decimal sign whatever the user's locale, as SVG
    // requires: 17.3 becomes "17.3".
    static const auto dot = [](double x, double y) {
        return "<circle fill='currentColor' cx='" + QByteArray::number(x) + "' cy='" + QByteArray::number(y) +
               "' r='1.3'/>";
    };
    // Gives no fill rule, so SVG's default, nonzero, holds: an inner shape drawn in the same
    // direction as its outer one would be filled, not cut out. Symbols with holes spell out
    // evenodd instead.
    static const auto filled = [](const QByteArray &path) { return "<path fill='currentColor' d='" + path + "'/>"; };
    // Keys are matched exactly, case included, and of two equal keys the later would win. A value
    // may join several elements, later ones drawn over earlier ones; each part must name
    // `currentColor` to follow the colour asked for.
    static const QHash<QString, QByteArray> table{
        {QStringLiteral("minus"), stroke("2.4", "M5 12h14")},
        {QStringLiteral("plus"), stroke("2.4", "M5 12h14M12 5v14")},
        {QStringLiteral("xmark"), stroke("3.4", "M6 6l12 12M18 6L6 18")},
        {QStringLiteral("line.3.horizontal"), stroke("2", "M4 6.5h16M4 12h16M4 17.5h16")},
        {QStringLiteral("laptopcomputer"), stroke("2", "M5.5 5.5h13v9.5h-13zM2 18.5h20")},
        {QStringLiteral("av.remote"),
         stroke("2", "M9 2h6a2 2 0 0 1 2 2v16a2 2 0 0 1-2 2H9a2 2 0 0 1-2-2V4a2 2 0 0 1 2-2Z") +
             "<circle fill='currentColor' cx='12' cy='7.5' r='2.2'/>" + dot(10, 13) + dot(14, 13) + dot(10, 17) +
             dot(14, 17)},
        {QStringLiteral("power"), stroke("2.4", "M12 2.5v9M6.7 5.6a8 8 0 1 0 10.6 0")},
        {QStringLiteral("gearshape"),
         stroke("2", "M12 7.5a4.5 4.5 0 1 1 0 9a4.5 4.5 0 1 1 0-9Z") +
             stroke("3", "M12 2.5v2.6M12 18.9v2.6M2.5 12h2.6M18.9 12h2.6M5.3 5.3l1.8 1.8M16.9 16.9l1.8 1.8"
                         "M5.3 18.7l1.8-1.8M16.9 7.1l1.8-1.8")},
        {QStringLiteral("questionmark.circle"),
         ring + stroke("2", "M9.3 9.4a2.8 2.8 0 1 1 4 2.5c-.8.4-1.3 1-1.3 1.9v.5") + dot(12, 17.3)},
        {QStringLiteral("arrow.down.circle"), ring + stroke("2", "M12 6.8v9.6M8 12.6l4 4 4-4")},
        {QStringLiteral("info.circle"), ring + stroke("2", "M12 10.8v6.4") + dot(12, 7.4)},
        {QStringLiteral("xmark.circle"), ring + stroke("2", "M8.8 8.8l6.4 6.4M15.2 8.8l-6.4 6.4")},
        {QStringLiteral("speaker.fill"), speaker},
        {QStringLiteral("speaker.wave.2.fill"),
         speaker + "<path fill='none' stroke='currentColor' stroke-width='2' stroke-linecap='round' "
                   "d='M15 9.2a4 4 0 0 1 0 5.6M17.8 6.4a8 8 0 0 1 0 11.2'/>"},
        {QStringLiteral("speaker.slash.fill"),
         speaker + "<path fill='none' stroke='currentColor' stroke-width='2' stroke-linecap='round' "
                   "d='M15 9l6 6M21 9l-6 6'/>"},
        {QStringLiteral("exclamationmark.triangle.fill"),
         "<path fill='currentColor' fill-rule='evenodd' d='M12 1.5L23.5 21.5H0.5Z" + exclamationHoles + "'/>"},
        {QStringLiteral("exclamationmark.circle.fill"),
         "<path fill='currentColor' fill-rule='evenodd' d='M12 1a11 11 0 1 1 0 22a11 11 0 1 1 0-22Z" +
             exclamationHoles + "'/>"},
        {QStringLiteral("chevron.up"), stroke("2.2", "M6 15l6-6 6 6")},
        {QStringLiteral("chevron.down"), stroke("2.2", "M6 9l6 6 6-6")},
        {QStringLiteral("chevron.left"), stroke("2.2", "M15 6l-6 6 6 6")},
        {QStringLiteral("chevron.right"), stroke("2.2", "M9 6l6 6-6 6")},
        {QStringLiteral("xmark.circle.fill"),
         "<path fill='currentColor' fill-rule='evenodd' d='M12 2a10 10 0 1 1 0 20a10 10 0 1 1 0-20Z"
         "M12 13.63L9.7 15.92L8.08 14.3L10.37 12L8.08 9.7L9.7 8.08L12 10.37L14.3 8.08L15.92 9.7L13.63 12"
         "L15.92 14.3L14.3 15.92Z'/>"},
        {QStringLiteral("arrow.uturn.backward"),
         stroke("2", "M8.5 4.5L4 9l4.5 4.5M4 9h10.5a5.25 5.25 0 0 1 0 10.5H10")},
        {QStringLiteral("house"), stroke("2", "M3.5 11L12 4l8.5 7M6 9.5V20h12V9.5M10 20v-5.5h4V20")},
        {QStringLiteral("list.bullet.rectangle"),
         stroke("1.8", "M5.5 4h13a3 3 0 0 1 3 3v10a3 3 0 0 1-3 3h-13a3 3 0 0 1-3-3V7a3 3 0 0 1 3-3ZM10 9h7.5M10 12h7.5"
                       "M10 15h7.5") +
             "<circle fill='currentColor' cx='6.75' cy='9' r='1.1'/><circle fill='currentColor' cx='6.75' cy='12' "
             "r='1.1'/><circle fill='currentColor' cx='6.75' cy='15' r='1.1'/>"},
        {QStringLiteral("backward.fill"), filled("M11.5 6v12L3 12zM21 6v12l-8.5-6z")},
        {QStringLiteral("forward.fill"), filled("M12.5 6v12L21 12zM3 6v12l8.5-6z")},
        {QStringLiteral("play.fill"), filled("M7 4.5v15L19.5 12z")},
        {QStringLiteral("pause.fill"), filled("M6.5 5h4v14h-4zM13.5 5h4v14h-4z")},
        {QStringLiteral("keyboard"),
         stroke("1.8", "M4 6h16a2 2 0 0 1 2 2v8a2 2 0 0 1-2 2H4a2 2 0 0 1-2-2V8a2 2 0 0 1 2-2ZM8 14.5h8") +
             filled("M5.2 8.8h1.6v1.6H5.2zM8.2 8.8h1.6v1.6H8.2zM11.2 8.8h1.6v1.6h-1.6zM14.2 8.8h1.6v1.6h-1.6z"
                    "M17.2 8.8h1.6v1.6h-1.6zM5.2 14h1.6v1.6H5.2zM17.2 14h1.6v1.6h-1.6z")},
        {QStringLiteral("tv"), stroke("2", "M4 4.5h16a2 2 0 0 1 2 2v9a2 2 0 0 1-2 2H4a2 2 0 0 1-2-2v-9a2 2 0 0 1 2-2Z"
                                           "M8 20.5h8")},
        {QStringLiteral("tv.and.mediabox"),
         stroke("1.8", "M5 2.5h14a2 2 0 0 1 2 2v7a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2v-7a2 2 0 0 1 2-2ZM9 16h6"
                       "M6 18.5h12a1 1 0 0 1 1 1v1.5a1 1 0 0 1-1 1H6a1 1 0 0 1-1-1v-1.5a1 1 0 0 1 1-1Z")},
        {QStringLiteral("checkmark"),
         "<path fill='none' stroke='currentColor' stroke-width='2.6' stroke-linecap='round' "
         "stroke-linejoin='round' d='M4.5 12.5l5 5L19.5 6.5'/>"},
        {QStringLiteral("checkmark.circle.fill"),
         "<path fill='currentColor' fill-rule='evenodd' d='M12 1a11 11 0 1 1 0 22a11 11 0 1 1 0-22Z"
         "M6.2 12.6l1.6-1.6 2.7 2.7 5.7-5.9 1.6 1.6-7.3 7.5Z'/>"},
    };
    // The table is const and lives until the program ends, so the reference and iterators into it
    // stay valid between calls.
    return table;
}

} // namespace

// Lets a caller tell an unknown name from a known one, which `paint` does not report.
bool exists(const QString &name) { return outlines().contains(name); }

void paint(QPainter &painter, const QString &name, const QRectF &rect, const QColor &color) {
    // Both calls to `outlines()` return the same table, which makes this iterator comparable with
    // its end.
    const auto found = outlines().constFind(name);
    if (found == outlines().constEnd())
        return;
    // The viewBox sets the 24-unit grid that the fragments are written in, and the renderer scales
    // it to the target: in a square of side 48 a stroke of width 2 comes out 4 wide.
    QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24'>" + *found + "</svg>";
    // HexRgb gives "#rrggbb", so only red, green and blue go into the symbol and the colour's
    // alpha does not. Every occurrence is replaced, which covers symbols made of several elements.
    svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer{svg};
    // The shorter side decides. In a 40 by 20 rectangle at the origin the side is 20 and the
    // square starts at (10, 0).
    const qreal side = qMin(rect.width(), rect.height());
    renderer.render(&painter, QRectF(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side));
}

// `points` is the size in device-independent units: 20 points at a ratio of 2 give an image of 40
// by 40 pixels that is still drawn in coordinates 0 to 20.
QPixmap pixmap(const QString &name, int points, const QColor &color, qreal devicePixelRatio) {
    // The multiplication rounds to whole pixels, so 15 points at 1.5 give 23, not 22.5.
    QPixmap image(QSize(points, points) * devicePixelRatio);
    // Set before the painter opens, so that it works in points. Otherwise a 20-point symbol would
    // cover only a quarter of a 40 by 40 image.
    image.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap holds undefined pixels. The fill clears them, and is all that an unknown name
    // leaves in the image.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter, name, QRectF(0, 0, points, points), color);
    return image;
}

} // namespace halvorane::SystemSymbol
