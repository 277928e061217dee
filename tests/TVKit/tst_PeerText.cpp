/*
 * Feeds strings to peerText and compares the result with a fixed expectation, once per row of the
 * matching _data slot. Two rules are covered: text longer than 256 UTF-16 units is cut and ends in
 * an ellipsis, and control characters and Unicode line breaks turn into blanks. Several rows put
 * both rules on the same spot, because the cut and the replacement have to agree on positions.
 * Every row is plain data, so the slots share no state.
 */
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
        // The ellipsis counts towards the limit: 257 units become 255 kept ones plus the ellipsis,
        // 256 in all.
        QTest::newRow("one over") << QString(257, 'a') << QString(255, 'a') + ellipsis;
        QTest::newRow("400,000 characters") << QString(400'000, 'b') << QString(255, 'b') + ellipsis;
        const QString pair = QString::fromUcs4(U"\U0001F4FA"); // two UTF-16 units
        // Keeping 255 units here would leave the first half of the pair alone at index 254. The
        // whole pair goes instead, so the result is 255 units long, one below the limit.
        QTest::newRow("a pair across the cut") << QString(254, 'c') + pair + "tail" << QString(254, 'c') + ellipsis;
        // 253 units and the pair make exactly 255, so the pair survives whole.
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
    // No text from a TV starts a line of its own in the log or on screen.
    void controlCharactersBecomeBlanks_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        const QString forged = "2025-03-07 14:05:09.042 [INFO] [network] TV relocated";
        QTest::newRow("line feed") << "denied\n" + forged << "denied " + forged;
        // One blank per character, so the length stays the same and two control characters leave
        // two blanks.
        QTest::newRow("carriage return and line feed") << "denied\r\n" + forged << "denied  " + forged;
        QTest::newRow("NUL") << QString("a") + QChar(0) + "b"
                             << "a b";
        // Only the escape character is replaced. The rest of the sequence is printable and stays
        // as harmless text.
        QTest::newRow("escape sequence") << "\x1b[2J\x1b[31mred"
                                         << " [2J [31mred";
        QTest::newRow("DEL and C1 next line") << QString("a\x7f") + QChar(0x85) + "b"
                                              << "a  b";
        QTest::newRow("line and paragraph separators") << QString("a") + QChar(0x2028) + "b" + QChar(0x2029) + "c"
                                                       << "a b c";
        QTest::newRow("tab and vertical tab") << "a\tb\vc"
                                              << "a b c";
        QTest::newRow("only line breaks") << "\n\n\n"
                                          << "   ";
        QTest::newRow("printable text stays") << QString::fromUtf8("Wohnzimmer \xc3\xa9 \xe2\x80\x94 [TV]")
                                              << QString::fromUtf8("Wohnzimmer \xc3\xa9 \xe2\x80\x94 [TV]");
        const QString ellipsis(QChar(0x2026));
        // The line feed is at index 254, the last kept unit, so its blank stands before the
        // ellipsis.
        QTest::newRow("line feed at the last kept place")
            << QString(254, 'a') + "\n" + "forged" << QString(254, 'a') + " " + ellipsis;
        QTest::newRow("line feed just past the cut")
            << QString(255, 'a') + "\n" + "forged" << QString(255, 'a') + ellipsis;
        // 256 units fit exactly: nothing is cut and the line feed still becomes a blank.
        QTest::newRow("line feed as the last of the limit") << QString(255, 'a') + "\n" << QString(255, 'a') + " ";
    }
    void controlCharactersBecomeBlanks() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const QString cleaned = peerText(text);
        QCOMPARE(cleaned, expected);
        // U+2028 and U+2029 are separators in Unicode, not control characters, so the category
        // test alone would miss them.
        for (const QChar c : cleaned)
            QVERIFY2(c.category() != QChar::Other_Control && c != QChar(0x2028) && c != QChar(0x2029),
                     qPrintable(QString::number(c.unicode(), 16)));
    }
};

QTEST_GUILESS_MAIN(TestPeerText)
#include "tst_PeerText.moc"
