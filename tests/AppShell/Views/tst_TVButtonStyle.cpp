/*
 * Sends enter, leave, press and click events straight to a TVButton and compares the fill, opacity
 * and size it reports with the palette and the style in force. Where a fill is compared, the
 * appearance is set as a property on the parent window, so the expected colour doesn't depend on
 * the desktop. Styles go on the button itself or on a widget around it, and the nearest one
 * counts. No window is ever shown.
 */
#include "AppShell/Views/Kit/TVButtonStyle.h"
#include "AppShell/Views/Kit/TVTextStyle.h"

#include <QHBoxLayout>
#include <QtTest>

using namespace halvorane;

class TestTVButtonStyle : public QObject {
    Q_OBJECT
private slots:
    void aDisabledPrimaryButtonIsDimGreenWithoutHover() {
        QWidget window;
        window.setProperty(TVPalette::appearanceProperty, "dark");
        TVButton button("Turn Off TV", &window);
        TVButtonStyle{TVPalette::text(), true, std::nullopt}.apply(&button);
        button.setEnabled(false);
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(&button, &enter);
        // The hover is recorded even while disabled, so the plain green below comes from the
        // choice of fill and not from a missed event.
        QVERIFY(button.isHovered());
        QCOMPARE(button.fillColor(), TVPalette::green().resolve(Appearance::dark));
        QCOMPARE(button.drawnOpacity(), 0.35);
    }

    void hoverFillsAnOrdinaryEnabledButton() {
        QWidget window;
        window.setProperty(TVPalette::appearanceProperty, "light");
        TVButton button("Mute", &window);
        QCOMPARE(button.fillColor(), TVPalette::controlFill().resolve(Appearance::light));
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(&button, &enter);
        QCOMPARE(button.fillColor(), TVPalette::controlBorder().resolve(Appearance::light));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&button, &leave);
        QCOMPARE(button.fillColor(), TVPalette::controlFill().resolve(Appearance::light));
    }

    void aPressedButtonIsDrawnAt70Percent() {
        TVButton button("OK");
        button.setDown(true);
        QCOMPARE(button.drawnOpacity(), 0.7);
        button.setDown(false);
        QCOMPARE(button.drawnOpacity(), 1.0);
    }

    void aSizedButtonTakesExactlyItsFrame() {
        TVButton button("Input");
        TVButtonStyle{TVPalette::text(), false, QSizeF(64, 40)}.apply(&button);
        QCOMPARE(button.sizeHint(), QSize(64, 40));
        TVButton capsule("Input");
        // Without a size in the style the frame follows the text: 28 high and the callout advance
        // plus 22 wide, so an advance of 40 gives 62.
        QCOMPARE(capsule.sizeHint().height(), 28);
        QCOMPARE(capsule.sizeHint().width(),
                 QFontMetrics(tvFont(TVTextStyle::callout)).horizontalAdvance("Input") + 22);
    }

    void theNearestStyleWins() {
        QWidget outer;
        QWidget inner(&outer);
        TVButton button("Mute", &inner);
        TVButtonStyle{TVPalette::text(), true, std::nullopt}.apply(&outer);
        QVERIFY(TVButtonStyle::effective(&button).isPrimary);
        TVButtonStyle{TVPalette::red(), false, std::nullopt}.apply(&inner);
        QVERIFY(!TVButtonStyle::effective(&button).isPrimary);
        QCOMPARE(TVButtonStyle::effective(&button).tint.darkValue(), TVPalette::red().darkValue());
    }

    void onlyTheCapsuleIsHit() {
        TVButton button("Wide button label");
        // No layout sizes this button, so it takes its own hint. At a height of 28 the round end
        // has radius 14 about (14, 14); (1, 1) is about 18 away from there, inside the rectangle
        // but outside the capsule.
        button.resize(button.sizeHint());
        QVERIFY(button.rect().contains(QPoint(0, 0)));
        QSignalSpy clicked(&button, &TVButton::clicked); // the corners lie outside the capsule
        QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(1, 1));
        QCOMPARE(clicked.count(), 0);
        QTest::mouseClick(&button, Qt::LeftButton, {}, button.rect().center());
        QCOMPARE(clicked.count(), 1);
    }
};

QTEST_MAIN(TestTVButtonStyle)
#include "tst_TVButtonStyle.moc"
