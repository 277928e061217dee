#include "TVKit/PeerText.h"

#include <QtTest>

using namespace halvorane;

class TestPeerText : public QObject {
    Q_OBJECT

private slots:
    void cutsToTheLimit_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        const QString ellipsis(QChar(0x2026));
        QTest::newRow("short") << "Living Room"
                               << "Living Room";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("exactly the limit") << QString(256, 'a') << QString(256, 'a');
        QTest::newRow("one over") << QString(257, 'a') << QString(255, 'a') + ellipsis;
        QTest::newRow("400,000 characters") << QString(400'000, 'b') << QString(255, 'b') + ellipsis;
        const QString pair = QString::fromUcs4(U"\U0001F4FA"); // two UTF-16 units
        QTest::newRow("a pair across the cut") << QString(254, 'c') + pair + "tail" << QString(254, 'c') + ellipsis;
        QTest::newRow("a pair before the cut")
            << QString(253, 'c') + pair + "tail" << QString(253, 'c') + pair + ellipsis;
    }
    void cutsToTheLimit() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const QString cut = peerText(text);
        QCOMPARE(cut, expected);
        QVERIFY(cut.size() <= peerTextLimit);
    }
};

QTEST_GUILESS_MAIN(TestPeerText)
#include "tst_PeerText.moc"
