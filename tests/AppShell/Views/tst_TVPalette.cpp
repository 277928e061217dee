/*
 * Checks the palette at three levels: the fixed dark and light value of each colour, the choice
 * between them for a widget, and the pixels a styled window really paints. The choice goes from
 * the most specific source to the least: the widget's own appearance property, its window's, the
 * desktop's setting from the portal, then the application palette's window colour. Whatever gives
 * no match ends at the light value. The application palette is shared by the whole process, so the
 * tests that change it save it first and put it back at their end.
 */
#include "AppShell/Views/Kit/TVPalette.h"
#include "support/FakeDesktopPortal.h"

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <QtTest>

using namespace halvorane;

namespace {

// Splits 0xRRGGBB into its bytes and leaves the colour opaque: 0x070C17 gives 7, 12 and 23.
QColor rgb(quint32 value) { return QColor::fromRgb((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF); }

// Counts the paint events a widget gets from now on.
struct PaintCounter : QObject {
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    // Returning false lets the event go on to the widget, so counting doesn't stop it from
    // painting.
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
    int count = 0;
};

// grab() renders the widget at that moment, shown or not. It therefore proves which colours are
// painted, but not that a window repaints by itself; PaintCounter is for that.
QColor centrePixel(QWidget &widget) {
    const QImage image = widget.grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

} // namespace

class TestTVPalette : public QObject {
    Q_OBJECT
private slots:
    void everyColourHasItsTwoValues_data() {
        // The column holds pointers, and the rows are read after this function has returned. That
        // works because the palette's accessors return references to objects that live on.
        QTest::addColumn<const TVDynamicColor *>("color");
        QTest::addColumn<quint32>("dark");
        QTest::addColumn<quint32>("light");
        const auto row = [](const char *name, const TVDynamicColor &color, quint32 dark, quint32 light) {
            QTest::newRow(name) << &color << dark << light;
        };
        row("background", TVPalette::background(), 0x070C17, 0xEEF2F8);
        row("card", TVPalette::card(), 0x141B2B, 0xFFFFFF);
        row("cardBorder", TVPalette::cardBorder(), 0x9AA6B8, 0xA3AEC2);
        row("text", TVPalette::text(), 0xE8EEF7, 0x141B2B);
        row("secondaryText", TVPalette::secondaryText(), 0x8FA0BB, 0x56647C);
        row("controlFill", TVPalette::controlFill(), 0x222C42, 0xE6EBF4);
        row("controlBorder", TVPalette::controlBorder(), 0x4A5877, 0xC2CCDD);
        row("green", TVPalette::green(), 0x35D6A0, 0x0C8F63);
        row("amber", TVPalette::amber(), 0xF5B53F, 0xA66A10);
        row("red", TVPalette::red(), 0xFF6B5E, 0xD1352B);
        row("blue", TVPalette::blue(), 0x3B8CFF, 0x1D6FE0);
        row("track", TVPalette::track(), 0x26324A, 0xCBD4E2);
        row("stand", TVPalette::stand(), 0x7C879A, 0x8A95A9);
        row("menuFill", TVPalette::menuFill(), 0x14336E, 0xDCE8FF);
        row("menuBorder", TVPalette::menuBorder(), 0xCFE0FF, 0x3B6FD0);
    }
    void everyColourHasItsTwoValues() {
        QFETCH(const TVDynamicColor *, color);
        QFETCH(quint32, dark);
        QFETCH(quint32, light);
        QCOMPARE(color->resolve(Appearance::dark), rgb(dark));
        QCOMPARE(color->resolve(Appearance::light), rgb(light));
        // No best match resolves to the light value.
        QCOMPARE(color->resolve(std::nullopt), rgb(light));
    }

    // Guards against rounding on the way from byte to component: the background's dark red is 7,
    // so redF() must be 7/255.
    void componentsAreExactMultiplesOf1Over255() {
        const QColor color = TVPalette::background().resolve(Appearance::dark);
        QCOMPARE(color.redF(), float(7 / 255.0));
        QCOMPARE(color.greenF(), float(12 / 255.0));
        QCOMPARE(color.blueF(), float(23 / 255.0));
        QCOMPARE(color.alphaF(), 1.0f);
    }

    // Compares addresses, not values: two objects with equal colours would fail, and a change to
    // one can't miss the other.
    void windowBackgroundIsTheSameObject() { QCOMPARE(&TVPalette::windowBackground(), &TVPalette::background()); }

    // An unknown name and a null widget give no match instead of a guess; it is resolve() that
    // turns this into the light value.
    void bestMatchKnowsOnlyLightAndDark() {
        QCOMPARE(TVPalette::bestMatch("dark"), std::optional(Appearance::dark));
        QCOMPARE(TVPalette::bestMatch("light"), std::optional(Appearance::light));
        QCOMPARE(TVPalette::bestMatch("sepia"), std::nullopt);
        QCOMPARE(TVPalette::appearanceOf(nullptr), std::nullopt);
    }

    void aStyledWindowRedrawsForItsAppearance() {
        QWidget window;
        window.resize(40, 30);
        window.setProperty(TVPalette::appearanceProperty, "dark");
        applyTVWindowStyle(&window);
        QCOMPARE(centrePixel(window), rgb(0x070C17));
        window.setProperty(TVPalette::appearanceProperty, "light");
        QCOMPARE(centrePixel(window), rgb(0xEEF2F8));
        // An unknown appearance still paints a full background, in the light value.
        window.setProperty(TVPalette::appearanceProperty, "sepia");
        QCOMPARE(centrePixel(window), rgb(0xEEF2F8));
    }

    void childrenFollowTheirWindowsAppearance() {
        QWidget window;
        window.setProperty(TVPalette::appearanceProperty, "dark");
        QWidget child(&window);
        QCOMPARE(TVPalette::card().resolve(&child), rgb(0x141B2B));
        // The child's own property wins over its window's, which stays dark.
        child.setProperty(TVPalette::appearanceProperty, "light");
        QCOMPARE(TVPalette::card().resolve(&child), rgb(0xFFFFFF));
    }

    // Neither property nor desktop preference is set here, so the window colour's brightness
    // decides: grey 30 counts as dark, grey 240 as light.
    void theDesktopPaletteDecidesWithoutAProperty() {
        const QPalette saved = QApplication::palette();
        QPalette dark = saved;
        dark.setColor(QPalette::Window, QColor(30, 30, 30));
        QApplication::setPalette(dark);
        QWidget widget;
        QCOMPARE(TVPalette::appearanceOf(&widget), std::optional(Appearance::dark));
        QPalette light = saved;
        light.setColor(QPalette::Window, QColor(240, 240, 240));
        QApplication::setPalette(light);
        QCOMPARE(TVPalette::appearanceOf(&widget), std::optional(Appearance::light));
        QApplication::setPalette(saved);
    }

    // Walks one open window through the portal's three answers: 1 prefers dark, 2 prefers light, 0
    // has no preference. The palette is set to the opposite of the first two, so a pass can't come
    // from the palette by chance.
    void theDesktopsSettingOutranksThePalette() {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("needs a session bus");
        const QPalette saved = QApplication::palette();
        QPalette light = saved;
        light.setColor(QPalette::Window, QColor(240, 240, 240));
        QApplication::setPalette(light);
        QWidget window;
        window.resize(40, 30);
        applyTVWindowStyle(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(TVPalette::desktopAppearance(), Appearance::light);
        // Installed once the window is exposed and checked, so that its first paints are not taken
        // for a reaction to the portal.
        PaintCounter paints(&window);

        // The desktop prefers dark: the open window repaints by itself, in the dark colours.
        test::FakeDesktopPortal portal(1);
        QVERIFY(portal.registerOnBus());
        // The setting arrives over D-Bus, so it has to be waited for, as does the repaint that
        // follows.
        QTRY_COMPARE(TVPalette::desktopAppearance(), Appearance::dark);
        QTRY_VERIFY(paints.count > 0);
        QCOMPARE(TVPalette::text().resolve(&window), rgb(0xE8EEF7));
        QCOMPARE(centrePixel(window), rgb(0x070C17));

        // Light wins over a dark palette; without a preference the palette decides again.
        QPalette dark = saved;
        dark.setColor(QPalette::Window, QColor(30, 30, 30));
        QApplication::setPalette(dark);
        portal.setColorScheme(2);
        QTRY_COMPARE(TVPalette::desktopAppearance(), Appearance::light);
        QCOMPARE(centrePixel(window), rgb(0xEEF2F8));
        portal.setColorScheme(0);
        // The palette is still the dark one set above, so dark here means that the light
        // preference was dropped and not remembered.
        QTRY_COMPARE(TVPalette::desktopAppearance(), Appearance::dark);
        // A window with an appearance of its own keeps it.
        window.setProperty(TVPalette::appearanceProperty, "light");
        QCOMPARE(TVPalette::appearanceOf(&window), std::optional(Appearance::light));
        QApplication::setPalette(saved);
    }
};

// Creates a QApplication, which widgets and palettes need. The moc output is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestTVPalette)
#include "tst_TVPalette.moc"
