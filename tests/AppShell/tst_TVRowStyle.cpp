/*
 * Builds rows and cards directly, without the window that would normally hold them, and reads back
 * label opacity, geometry and grabbed pixels. The tests create their own widgets, so they do not
 * depend on running in a particular order.
 */
#include "AppShell/TVCard.h"
#include "AppShell/TVPalette.h"
#include "AppShell/TVRowStyle.h"

#include <QLabel>
#include <QtTest>

using namespace halvorane;

class TestTVRowStyle : public QObject {
    Q_OBJECT
private slots:
    void aToggleRowDimsItsLabelInsideADisabledContainer() {
        QWidget container;
        TVToggleRow row("Show volume indicator", &container);
        QCOMPARE(row.labelOpacity(), 1.0);
        // Only the container is disabled. Qt passes that on to the row and its toggle, and
        // enabling the container has to undo it.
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
        // The row is 600 wide, so its last column is 599 and at most 9 pixels may remain to the
        // right of the content.
        QVERIFY(content->geometry().right() >= 590);
    }

    void aCardDrawsItsBackgroundAndBorder() {
        TVCard card("Volume Keys", "speaker.wave.2.fill", new QLabel("content"));
        card.setProperty(TVPalette::appearanceProperty, "light");
        card.resize(240, 120);
        const QImage image = card.grab().toImage();
        QCOMPARE(image.pixelColor(120, 110), QColor(Qt::white));  // the card fill inside
        // Row 0 at the middle column hits the top border away from the corners.
        const QColor border = image.pixelColor(120, 0);
        QVERIFY2(border != QColor(Qt::white) && border.alpha() > 0, qPrintable(border.name(QColor::HexArgb)));
        QVERIFY(card.header()->geometry().top() >= 18);
        QCOMPARE(card.content()->geometry().left(), 18);
    }
};

QTEST_MAIN(TestTVRowStyle)
#include "tst_TVRowStyle.moc"
