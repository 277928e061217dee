/*
 * Checks the rows and cards of the views by their geometry, their fonts and the pixels they paint.
 * Most tests build one widget on the stack and read it without showing it; only the row's width is
 * measured on a shown widget. Colours are tested by setting the appearance property, on the widget
 * itself or on a parent, and grabbing an image afterwards. The volume indicator serves as the
 * reference for the size of a card's title.
 */
#include "AppShell/Views/Indicator/VolumeHUDView.h"
#include "AppShell/Views/Kit/TVCard.h"
#include "AppShell/Views/Kit/TVLabel.h"
#include "AppShell/Views/Kit/TVPalette.h"
#include "AppShell/Views/Kit/TVRowStyle.h"
#include "AppShell/Views/Kit/TVTextStyle.h"

#include "support/ImagePixels.h"

#include <QApplication>
#include <QLabel>
#include <QtTest>

using namespace halvorane;

namespace {

// Whether the widget, drawn now, shows a pixel of about that colour.
bool shows(QWidget *widget, const TVDynamicColor &color, Appearance appearance) {
    // grab() paints the widget into a pixmap even when it is not on screen, so the callers need no
    // visible window.
    return test::shows(widget->grab().toImage(), color.resolve(appearance));
}

} // namespace

class TestTVRowStyle : public QObject {
    Q_OBJECT
private slots:
    void aToggleRowDimsItsLabelInsideADisabledContainer() {
        QWidget container;
        // The row is a child of container and is declared after it, so it is destroyed first and
        // leaves its parent; the other way round, container would delete an object on the stack.
        TVToggleRow row("Show volume indicator", &container);
        QCOMPARE(row.labelOpacity(), 1.0);
        container.setEnabled(false);
        QCOMPARE(row.labelOpacity(), 0.45);
        QVERIFY(!row.toggle()->isEnabled());
        container.setEnabled(true);
        QCOMPARE(row.labelOpacity(), 1.0);
        QCOMPARE(row.toggle()->accessibleName(), QString("Show volume indicator"));
    }

    void aRowKeepsItsContentAtItsOwnSize() {
        auto *content = new QLabel("On");
        TVRow row(new QLabel("A long label that may wrap onto a second line when narrow"), content);
        row.resize(600, row.sizeHint().height());
        row.show();
        QTRY_COMPARE(content->width(), content->sizeHint().width());
        // The row's last column is 599, so at most 9 columns are free to the right of the content:
        // the label takes the spare width and the content sits at the right end.
        QVERIFY(content->geometry().right() >= 590);
    }

    void aCardDrawsItsBackgroundAndBorder() {
        TVCard card("Volume Keys", "speaker.wave.2.fill", new QLabel("content"));
        card.setProperty(TVPalette::appearanceProperty, "light");
        card.resize(240, 120);
        const QImage image = card.grab().toImage();
        // Column 120 is the middle of the card and row 110 is 10 above its lower edge, inside the
        // padding of 18 and so clear of the header and the content.
        QCOMPARE(image.pixelColor(120, 110), QColor(Qt::white)); // the card fill inside
        const QColor border = image.pixelColor(120, 0);
        // The border's exact colour is left open: it only has to be visible and different from the
        // fill.
        QVERIFY2(border != QColor(Qt::white) && border.alpha() > 0, qPrintable(border.name(QColor::HexArgb)));
        QVERIFY(card.header()->geometry().top() >= 18);
        QCOMPARE(card.content()->geometry().left(), 18);
    }

    void aCardTitleIsInTheTitle3StyleOfTheIndicator() {
        TVCard card("Volume Keys", "speaker.wave.2.fill", new QLabel("content"));
        VolumeHUDView indicator;
        indicator.setState({true, VolumeHUDView::State::Kind::reachable, std::nullopt, std::nullopt});
        const auto labelWithText = [](const QWidget &widget, const QString &text) -> QLabel * {
            for (QLabel *label : widget.findChildren<QLabel *>())
                if (label->text() == text)
                    return label;
            return nullptr;
        };
        QLabel *title = labelWithText(card, "Volume Keys");
        QLabel *message = labelWithText(indicator, "The TV refused");
        // labelWithText gives null when no label has the text, so this stops the test before the
        // fonts are read. Hidden labels are found as well.
        QVERIFY(title && message);
        QCOMPARE(title->font().pixelSize(), message->font().pixelSize());
        QCOMPARE(title->font().weight(), QFont::DemiBold);
    }

    void cardsAndRowsTakeTheirColoursAsTheyPaint() {
        // Made in one appearance, drawn in the other: nothing keeps the colours of its making.
        QWidget window;
        window.setProperty(TVPalette::appearanceProperty, "light");
        auto *card = new TVCard("Volume Keys", "speaker.wave.2.fill", new QWidget, &window);
        auto *toggle = new TVToggleRow("Show volume indicator", &window);
        auto *row = new TVRow("Sound output", new QWidget, &window);
        card->resize(240, 120);
        toggle->resize(240, 30);
        row->resize(240, 30);
        QWidget *icon = card->header()->findChild<TVSymbolLabel *>();
        QWidget *title = card->header()->findChild<TVLabel *>();
        QVERIFY(icon && title);
        // The widgets were made in light, so dark comes first to prove a change and light then
        // proves the way back. Only the parent's property is set; the children have to find it
        // when they paint.
        for (Appearance appearance : {Appearance::dark, Appearance::light}) {
            window.setProperty(TVPalette::appearanceProperty, appearance == Appearance::dark ? "dark" : "light");
            QVERIFY(shows(icon, TVPalette::green(), appearance));
            QVERIFY(shows(title, TVPalette::text(), appearance));
            QVERIFY(shows(toggle->label(), TVPalette::text(), appearance));
            QVERIFY(shows(row->findChild<TVLabel *>(), TVPalette::text(), appearance));
        }
    }

    void textSizesArePixelsNotTheDesktopsFontSize() {
        // The font belongs to the whole application, so it is kept here and put back at the end.
        // The card is made after the change, when a size taken from the desktop's font would come
        // out wrong.
        const QFont saved = QApplication::font();
        QFont large = saved;
        large.setPointSize(30);
        QApplication::setFont(large);
        TVCard card("Volume Keys", "speaker.wave.2.fill", new QLabel("content"));
        QCOMPARE(card.header()->findChild<TVLabel *>()->font().pixelSize(), pixelSize(TVTextStyle::title3));
        QCOMPARE(pixelSize(TVTextStyle::title3), 15);
        QApplication::setFont(saved);
    }
};

QTEST_MAIN(TestTVRowStyle)
#include "tst_TVRowStyle.moc"
