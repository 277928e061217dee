/*
 * Renders a rounded panel into a transparent image and reads single pixels to check its fill,
 * border and corners. The drawing tests set the appearance as a property on the panel and then use
 * one helper, which fixes the size at 120 by 80; the pixel positions hold for that size only. The
 * last test calls the painting function directly, on a painter of its own.
 */
#include "AppShell/Views/Kit/TVRoundedPanel.h"
#include "support/ImagePixels.h"

#include <QPainter>
#include <QtTest>

using namespace halvorane;
using namespace halvorane::test;

Q_DECLARE_METATYPE(Appearance)

// The rounded panel as drawn: its fill, its corners and the border inside its edge, in the
// appearance of the widget it is drawn in.
class TestTVRoundedPanel : public QObject {
    Q_OBJECT

    static QImage drawn(QWidget &widget) {
        widget.resize(120, 80);
        QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // DrawChildren without DrawWindowBackground keeps the window's own background out of the
        // image; with it the corners would not stay transparent.
        widget.render(&image, {}, {}, QWidget::DrawChildren);
        return image;
    }

private slots:
    void drawsItsFillBorderAndCorners_data() {
        QTest::addColumn<Appearance>("appearance");
        QTest::newRow("light") << Appearance::light;
        QTest::newRow("dark") << Appearance::dark;
    }

    void drawsItsFillBorderAndCorners() {
        QFETCH(Appearance, appearance);
        TVRoundedPanel panel(TVPalette::card(), 16);
        panel.setBorder(TVPalette::cardBorder(), 3);
        panel.setProperty(TVPalette::appearanceProperty, appearance == Appearance::dark ? "dark" : "light");
        const QImage image = drawn(panel);
        QVERIFY(isNear(image.pixelColor(60, 40), TVPalette::card().resolve(appearance)));
        // The border lies inside the edge: its whole width is on the panel, none of it outside.
        for (int x : {0, 1, 2})
            QVERIFY2(isNear(image.pixelColor(x, 40), TVPalette::cardBorder().resolve(appearance)),
                     qPrintable(QString::number(x)));
        // With a border 3 wide, columns 0 to 2 are border and column 3 is the first of the fill.
        // Row 40 is half the height, clear of the curves of radius 16.
        QVERIFY(isNear(image.pixelColor(3, 40), TVPalette::card().resolve(appearance)));
        QVERIFY(isNear(image.pixelColor(119, 40), TVPalette::cardBorder().resolve(appearance)));
        // Outside the rounded corner nothing is drawn.
        QCOMPARE(image.pixelColor(1, 1).alpha(), 0);
        // This pixel mirrors (1, 1) in a 120 by 80 image; both lie about 20 from the centre of
        // their arc, beyond the radius of 16.
        QCOMPARE(image.pixelColor(118, 78).alpha(), 0);
    }

    void withoutABorderItIsFillToTheEdge() {
        TVRoundedPanel panel(TVPalette::background(), 9);
        panel.setProperty(TVPalette::appearanceProperty, "dark");
        const QImage image = drawn(panel);
        QVERIFY(isNear(image.pixelColor(0, 40), TVPalette::background().resolve(Appearance::dark)));
        QVERIFY(isNear(image.pixelColor(60, 0), TVPalette::background().resolve(Appearance::dark)));
        QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
    }

    void leavesThePainterAsItFoundIt() {
        QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        // Pen and brush differ from the green fill and the black border 2 wide, so a setting left
        // behind would show.
        painter.setPen(QPen(Qt::red, 5));
        painter.setBrush(Qt::blue);
        paintRoundedPanel(painter, QRectF(0, 0, 40, 40), 8, Qt::green, TVPanelBorder{Qt::black, 2});
        QCOMPARE(painter.pen().color(), QColor(Qt::red));
        QCOMPARE(painter.pen().widthF(), 5.0);
        QCOMPARE(painter.brush().color(), QColor(Qt::blue));
    }
};

QTEST_MAIN(TestTVRoundedPanel)
#include "tst_TVRoundedPanel.moc"
