/*
 * Draws named icons from built-in SVG outlines in the colour the caller gives. pixmap() prepares a
 * transparent image and hands a painter on it to paint(), which looks up the outline, wraps it
 * into an SVG document, puts the colour in and renders it. exists() asks the same table, which is
 * built at first use and then shared.
 */
#include "AppShell/Views/SystemSymbol.h"

#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

namespace halvorane::SystemSymbol {

namespace {

// 24 x 24 outlines; "currentColor" is replaced by the colour asked for.
const QHash<QString, QByteArray> &outlines() {
    static const QByteArray speaker = "<path fill='currentColor' d='M2 9h4.5L12 4.5v15L6.5 15H2z'/>";
    // Appended to the path of the surrounding shape, not drawn as a path of its own: the even-odd
    // fill rule then leaves the mark open.
    static const QByteArray exclamationHoles = "M10.8 8h2.4v6.6h-2.4zM10.8 16.4h2.4v2.4h-2.4z";
    static const QHash<QString, QByteArray> table{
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
        {QStringLiteral("checkmark"),
         "<path fill='none' stroke='currentColor' stroke-width='2.6' stroke-linecap='round' "
         "stroke-linejoin='round' d='M4.5 12.5l5 5L19.5 6.5'/>"},
        {QStringLiteral("checkmark.circle.fill"),
         "<path fill='currentColor' fill-rule='evenodd' d='M12 1a11 11 0 1 1 0 22a11 11 0 1 1 0-22Z"
         "M6.2 12.6l1.6-1.6 2.7 2.7 5.7-5.9 1.6 1.6-7.3 7.5Z'/>"},
    };
    return table;
}

} // namespace

bool exists(const QString &name) { return outlines().contains(name); }

void paint(QPainter &painter, const QString &name, const QRectF &rect, const QColor &color) {
    const auto found = outlines().constFind(name);
    // An unknown name draws nothing, so pixmap() gives a fully transparent image for it.
    if (found == outlines().constEnd())
        return;
    QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24'>" + *found + "</svg>";
    // The colour goes in as "#rrggbb", without its alpha.
    svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer{svg};
    // The largest square centred in the rectangle, so that the icon is not stretched: 40 by 20
    // gives a 20 by 20 square starting 10 from the left.
    const qreal side = qMin(rect.width(), rect.height());
    renderer.render(&painter, QRectF(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side));
}

QPixmap pixmap(const QString &name, int points, const QColor &color, qreal devicePixelRatio) {
    // The image is sized in device pixels, so 26 points at a ratio of 2 make 52 pixels. Setting
    // the ratio before the painter opens lets the drawing go on in points.
    QPixmap image(QSize(points, points) * devicePixelRatio);
    image.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap's content is undefined until it is filled.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter, name, QRectF(0, 0, points, points), color);
    return image;
}

} // namespace halvorane::SystemSymbol
