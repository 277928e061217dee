#include "AppShell/Views/TVCard.h"
#include "AppShell/Views/TVPalette.h"
#include "AppShell/Views/TVRowStyle.h"
#include "AppShell/Views/VolumeHUDView.h"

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
        QVERIFY(content->geometry().right() >= 590);
    }

    void aCardDrawsItsBackgroundAndBorder() {
        TVCard card("Volume Keys", "speaker.wave.2.fill", new QLabel("content"));
        card.setProperty(TVPalette::appearanceProperty, "light");
        card.resize(240, 120);
        const QImage image = card.grab().toImage();
        QCOMPARE(image.pixelColor(120, 110), QColor(Qt::white)); // the card fill inside
        const QColor border = image.pixelColor(120, 0);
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
        QVERIFY(title && message);
        QCOMPARE(title->font().pointSizeF(), message->font().pointSizeF());
        QCOMPARE(title->font().weight(), QFont::DemiBold);
    }
};

QTEST_MAIN(TestTVRowStyle)
#include "tst_TVRowStyle.moc"
