/*
 * Feeds text in the form cec-ctl prints to a CecCtlTranslator and compares the log records that
 * come back. translate() passes the text on line by line and flushes the rest, then messages()
 * cuts off the head of each record, whose time differs from run to run. A translator keeps state
 * between lines (the pending message, the adapter's addresses, the active source), so each test
 * makes its own. One long recording checks how these work together, and short texts check single
 * rules and malformed lines.
 */
#include "Platform/CecCtlTranslator.h"

#include <QFile>
#include <QRegularExpression>
#include <QtTest>

using namespace halvorane;

namespace {

// The message part of each record; raw lines stay whole.
QStringList messages(const QStringList &lines) {
    // The 9 in the pattern is the number the tests give to the translator's constructor. A line
    // without this head gets "raw: " in front, so an expected list also tells whether a line
    // became a record or passed through unchanged.
    static const QRegularExpression shape(QStringLiteral("^\\S+ \\S+ Df cec-ctl\\[9\\] \\[cec0:traffic\\] (.*)$"));
    QStringList result;
    for (const QString &line : lines) {
        const QRegularExpressionMatch match = shape.match(line);
        result.append(match.hasMatch() ? match.captured(1) : QStringLiteral("raw: ") + line);
    }
    return result;
}

// The translator holds a message back until it knows that no more arguments follow, so without the
// flush the last message of the text would be missing from the result.
QStringList translate(CecCtlTranslator &translator, const QString &text) {
    QStringList out;
    for (const QString &line : text.split(QLatin1Char('\n')))
        out += translator.addLine(line);
    return messages(out + translator.flush());
}

// The path is joined from adjacent literals at compile time, so HALVORANE_SOURCE_DIR has to be
// defined as a string literal.
QString fixture() {
    QFile file(HALVORANE_SOURCE_DIR "/tests/DisplayCEC/fixtures/cec-ctl-monitor.txt");
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

} // namespace

class TestCecCtlTranslator : public QObject {
    Q_OBJECT

private slots:
    void recordedMonitorOutput() {
        CecCtlTranslator translator(9);
        const QStringList expected{
            "RX: TV -> Broadcast: <Standby>",
            "ActiveSourceStatus changed to NO",
            "TX: Playback Device 1 -> TV: <Give Device Power Status>",
            "RX: TV -> Playback Device 1: <Report Power Status> pwr-state: standby (0x01)",
            "TX: Playback Device 1 -> TV: <Image View On>",
            "TX: Playback Device 1 -> Broadcast: <Active Source> phys-addr: 1.0.0.0",
            "ActiveSourceStatus changed to YES",
            "TX: Playback Device 1 -> TV: <Give Device Power Status>",
            "RX: TV -> Playback Device 1: <Report Power Status> pwr-state: to-on (0x02)",
            "TX: Playback Device 1 -> TV: <Give Device Power Status>",
            "RX: TV -> Playback Device 1: <Report Power Status> pwr-state: on (0x00)",
            "RX: TV -> Broadcast: <Routing Change> orig-phys-addr: 1.0.0.0, new-phys-addr: 2.0.0.0",
            "ActiveSourceStatus changed to NO",
            "RX: Playback Device 2 -> Broadcast: <Active Source> phys-addr: 2.0.0.0",
            "RX: TV -> Broadcast: <Set Stream Path> phys-addr: 1.0.0.0",
            "ActiveSourceStatus changed to YES",
            "TX: Playback Device 1 -> Broadcast: <Active Source> phys-addr: 1.0.0.0",
            "RX: TV -> Broadcast: <Report Physical Addr> phys-addr: 0.0.0.0, prim-devtype: tv (0x00)",
            "RX: TV -> Playback Device 1: <Give Physical Addr>",
            "TX: Playback Device 1 -> Broadcast: <Report Physical Addr> phys-addr: 1.0.0.0, prim-devtype: "
            "playback (0x04)",
            "TX: Playback Device 1 -> TV: <Image View On> (Tx, Not Acknowledged (4), Max Retries)",
            "raw: Event: Lost 3 messages",
            "RX: TV -> Playback Device 1: <Standby>",
            "ActiveSourceStatus changed to NO",
            "HPD now low (PA f.f.f.f)",
            "Link now down (LA mask 0x0000)",
            "HPD now high (PA 1.0.0.0)",
            "TX: Playback Device 1 -> Playback Device 1: <Poll> (Tx, Not Acknowledged (4), Max Retries)",
            "Link now up (LA mask 0x0010)",
            "TX: Playback Device 1 -> Broadcast: <Report Features> cec-version: version-2-0 (0x06), "
            "all-device-types: "
            "playback (0x10), rc-profile: tv-profile-none (0x00), dev-features: 0 (0x00)",
            "TX: Playback Device 1 -> Broadcast: <Device Vendor Id> vendor-id: 0x000c03 (HDMI)",
        };
        const QStringList actual = translate(translator, fixture());
        // Compared one by one before the sizes, so that a missing or extra record is reported at
        // the first line that differs and not just as a wrong count. The smaller size keeps at()
        // in range for both lists.
        for (int i = 0; i < std::min(actual.size(), expected.size()); ++i)
            QCOMPARE(actual.at(i), expected.at(i));
        QCOMPARE(actual.size(), expected.size());
        // The recording loses the address (f.f.f.f) when the hot-plug signal drops and gets it
        // back later; the last one has to stand.
        QCOMPARE(translator.ownPhysicalAddress(), std::optional<QString>("1.0.0.0"));
    }

    // Checks the head that messages() throws away: five fields parted by spaces, the second being
    // the time and the fifth in brackets, then the message with its own spaces intact.
    void recordsHaveTheParsedShape() {
        const QString line = CecCtlTranslator(9).record("RX: TV -> Broadcast: <Standby>");
        const QRegularExpression shape(QStringLiteral("^\\S+ (\\S+) \\S+ \\S+ \\[[^\\]]+\\] (.*)$"));
        const QRegularExpressionMatch match = shape.match(line);
        QVERIFY2(match.hasMatch(), qPrintable(line));
        QVERIFY(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d$").match(match.captured(1)).hasMatch());
        QCOMPARE(match.captured(2), "RX: TV -> Broadcast: <Standby>");
    }

    void aMessageEndsAtTheNextLineOrAFlush() {
        CecCtlTranslator translator(9);
        // Neither the header line nor its argument line may return anything yet, as another
        // argument could follow. The flush gives both as one record, and a second flush is empty
        // because the first one took the message out.
        QVERIFY(translator.addLine("Received from TV to all (0 to 15): ACTIVE_SOURCE (0x82):").isEmpty());
        QVERIFY(translator.addLine("\tphys-addr: 3.0.0.0").isEmpty());
        QCOMPARE(messages(translator.flush()), QStringList{"RX: TV -> Broadcast: <Active Source> phys-addr: 3.0.0.0"});
        QVERIFY(translator.flush().isEmpty());
    }

    void ownEchoesAreDropped() {
        // A reply time-out shows our own transmission again as received.
        CecCtlTranslator translator(9);
        // The mask 0x0010 has bit 4 set, so logical address 4 is ours and a message received "4 to
        // 0" is our own. Its indented continuation has to vanish with it, and the initial event
        // sets the addresses without a record of its own.
        const QStringList out =
            translate(translator, "Initial Event: State Change: PA: 1.0.0.0, LA mask: 0x0010, Conn Info: no\n"
                                  "Received from Playback Device 1 to TV (4 to 0): GIVE_DEVICE_POWER_STATUS (0x8f)\n"
                                  "\tRx, Timeout");
        QVERIFY2(out.isEmpty(), qPrintable(out.join('|')));
    }

    void activeSourceNeedsOurAddress() {
        // Without the header or a state change the adapter's address is unknown: only the TV's
        // standby tells that we lost the active source.
        CecCtlTranslator translator(9);
        QCOMPARE(
            translate(translator, "Received from TV to all (0 to 15): SET_STREAM_PATH (0x86):\n\tphys-addr: 1.0.0.0"),
            QStringList{"RX: TV -> Broadcast: <Set Stream Path> phys-addr: 1.0.0.0"});
        // An empty optional means not known yet, which is different from false: the standby below
        // still counts as a change to NO.
        QCOMPARE(translator.isActiveSource(), std::nullopt);
        QCOMPARE(translate(translator, "Received from TV to all (0 to 15): STANDBY (0x36)"),
                 (QStringList{"RX: TV -> Broadcast: <Standby>", "ActiveSourceStatus changed to NO"}));
    }

    // Each row is a text and all the messages it may produce. Input that can't be understood is
    // passed on whole or dropped, never half translated into a state.
    void hostileLines_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("out");
        QTest::newRow("stderr passes") << "Selecting monitor mode failed, you may have to run this as root."
                                       << QStringList{
                                              "raw: Selecting monitor mode failed, you may have to run this as root."};
        // An argument line with no message before it has nothing to belong to and is dropped.
        QTest::newRow("stray tab line") << "\tpwr-state: on (0x00)" << QStringList();
        // The names are still shown, but 99 isn't the TV's address 0, so this standby changes no
        // active source.
        QTest::newRow("numbers out of range")
            << "Received from X to Y (99 to 15): STANDBY (0x36)" << QStringList{"RX: X -> Broadcast: <Standby>"};
        QTest::newRow("unknown opcode") << "Received from TV to all (0 to 15): UNKNOWN (0x73):\n\tpayload: 0x01 0x02"
                                        << QStringList{"RX: TV -> Broadcast: <Unknown> payload: 0x01 0x02"};
        // Neither the address nor the mask can be parsed, so the line stays raw and no state is
        // taken from it.
        QTest::newRow("bad state event") << "Event: State Change: PA: zz, LA mask: 0xq"
                                         << QStringList{"raw: Event: State Change: PA: zz, LA mask: 0xq"};
        // The sender is recognised by its number 0 and not by its name, so the status changes
        // although the name isn't exactly "TV".
        QTest::newRow("bracket in a name")
            << "Received from TV] to all (0 to 15): STANDBY (0x36)"
            << QStringList{"RX: TV] -> Broadcast: <Standby>", "ActiveSourceStatus changed to NO"};
    }

    void hostileLines() {
        QFETCH(QString, text);
        QFETCH(QStringList, out);
        // A new translator for each row: with a shared one, a status already at NO would suppress
        // the line that the last row expects.
        CecCtlTranslator translator(9);
        QCOMPARE(translate(translator, text), out);
    }

    void titleCase_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");
        QTest::newRow("one word") << "STANDBY"
                                  << "Standby";
        QTest::newRow("words") << "IMAGE_VIEW_ON"
                               << "Image View On";
        QTest::newRow("poll") << "POLL"
                              << "Poll";
        QTest::newRow("empty") << ""
                               << "";
    }

    // titleCase() is static and needs no translator state. It turns the upper-case names of
    // cec-ctl into the ones between angle brackets in the records: IMAGE_VIEW_ON becomes Image
    // View On.
    void titleCase() {
        QFETCH(QString, name);
        QFETCH(QString, title);
        QCOMPARE(CecCtlTranslator::titleCase(name), title);
    }
};

QTEST_GUILESS_MAIN(TestCecCtlTranslator)
#include "tst_CecCtlTranslator.moc"
