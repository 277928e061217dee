/*
 * Feeds log text to a CECMonitor and checks the TV power, the active-source flag, the recent
 * events and the captured log that result. The parsing tests push text straight in through
 * handleLine() or ingest() and never start a source. The start and stop tests use either a fake
 * source, whose output and exit the test triggers, or a small shell script run through
 * CecCtlTraffic. The last tests leave the monitor aside and check the counting of adapters in a
 * folder and the text form of physical addresses.
 */
#include "DisplayCEC/CECMonitor.h"
#include "Platform/CecCtlTraffic.h"
#include "support/FakeCECDevices.h"
#include "support/FakeCECTraffic.h"
#include "support/LogCapture.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace halvorane;
using TVPower = CECMonitor::TVPower;

namespace {

// A traffic record as the monitor parses it, with the time of day "12:00:01.500".
QString record(const QString &message) {
    // The prefix before the message is 54 characters long, which linesSplitAcrossChunks() counts
    // on when it cuts a line in two.
    return QStringLiteral("2026-01-02 12:00:01.500 Df cec-ctl[77] [cec0:traffic] ") + message;
}

QString repeated(const QString &piece, int times) {
    QString text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// A monitor whose every start hands out a fake traffic source that the test keeps.
struct FakeSource {
    // Pointers without ownership: the monitor receives the unique_ptr, so an entry is valid only
    // while the monitor keeps that source. After a failed launch the tests read just the size of
    // this list.
    QList<test::FakeCECTraffic *> made;
    // Process id and error text for the sources made from now on. It is copied when a source is
    // made, so a test has to set it before start(). An id of 0 with a text means a failed launch.
    CECTraffic::Launch result{4242, {}};

    // The lambda keeps a pointer to this FakeSource, so the object must live as long as the
    // monitor may be started. The tests that pass a temporary never call start().
    CECMonitor::TrafficFactory factory() {
        return [this] {
            auto traffic = std::make_unique<test::FakeCECTraffic>();
            traffic->result = result;
            made.append(traffic.get());
            return traffic;
        };
    }
};

} // namespace

Q_DECLARE_METATYPE(std::optional<bool>)

class TestCECMonitor : public QObject {
    Q_OBJECT
    test::LogCapture log;
    QTemporaryDir tools;

    // A stand-in for cec-ctl: a shell script with the given body.
    QString tool(const QString &name, const QString &body) {
        const QString path = tools.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("#!/bin/sh\n" + body.toUtf8() + "\n");
        // Closing writes the buffered script out. It must come before the launch, because the
        // system refuses to run a file that is still open for writing.
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

private slots:
    // Runs before each test function and each data row, so log.messages() holds the lines of a
    // single case.
    void init() { log.clear(); }

    void startsStopped() {
        CECMonitor monitor(FakeSource().factory());
        QCOMPARE(monitor.isRunning(), false);
        QCOMPARE(monitor.status(), "Stopped");
        QCOMPARE(monitor.tvPower(), TVPower::unknown);
        // The empty optional means that no report has come in yet, which is kept apart from a
        // report of NO.
        QCOMPARE(monitor.macIsActiveSource(), std::nullopt);
        QVERIFY(monitor.events().isEmpty());
        QCOMPARE(CECMonitor::rawValue(TVPower::standby), "standby");
    }

    void stateRules_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<TVPower>("power");
        QTest::addColumn<std::optional<bool>>("active");
        QTest::addColumn<bool>("recorded");
        const std::optional<bool> absent;
        // Two rules match this line, because a message from the TV by itself means on, as the next
        // row shows. The standby rule has to win, or a TV that announces standby would be shown as
        // on.
        QTest::newRow("standby broadcast wins over RX from TV")
            << "RX: TV -> Broadcast: <Standby>" << TVPower::standby << absent << true;
        QTest::newRow("any message from the TV")
            << "RX: TV -> Playback Device 1: <Give Physical Addr>" << TVPower::on << absent << true;
        QTest::newRow("image view on sent")
            << "TX: Playback Device 1 -> TV: <Image View On>" << TVPower::on << absent << true;
        QTest::newRow("TX without image view on")
            << "TX: Playback Device 1 -> TV: <Give Device Power Status>" << TVPower::unknown << absent << true;
        // Recorded as traffic, but the power stays unknown: the sender is not the TV, and the
        // image view on rule holds only for messages sent from here (TX).
        QTest::newRow("image view on from another device")
            << "RX: Playback Device 2 -> TV: <Image View On>" << TVPower::unknown << absent << true;
        QTest::newRow("active source gained")
            << "ActiveSourceStatus changed to YES" << TVPower::unknown << std::optional(true) << true;
        QTest::newRow("active source lost")
            << "ActiveSourceStatus changed to NO" << TVPower::unknown << std::optional(false) << true;
        // The power rule and the active-source rule are applied independently, so one text can set
        // both.
        QTest::newRow("one message changes both") << "RX: TV -> Broadcast: <Standby> ActiveSourceStatus changed to NO"
                                                  << TVPower::standby << std::optional(false) << true;
        QTest::newRow("hot-plug only") << "HPD now high (PA 1.0.0.0)" << TVPower::unknown << absent << true;
        QTest::newRow("link only") << "Link now down (LA mask 0x0000)" << TVPower::unknown << absent << true;
        // Similar words are not enough: the text lacks the one-word ActiveSourceStatus and the
        // other keywords, so it reaches neither the events nor the log.
        QTest::newRow("no keyword") << "Active Source handled elsewhere" << TVPower::unknown << absent << false;
        QTest::newRow("keywords are case-sensitive")
            << "rx: TV -> Broadcast: <Standby>" << TVPower::unknown << absent << false;
    }

    void stateRules() {
        QFETCH(QString, message);
        QFETCH(TVPower, power);
        QFETCH(std::optional<bool>, active);
        QFETCH(bool, recorded);
        CECMonitor monitor(FakeSource().factory());
        QSignalSpy powerSpy(&monitor, &CECMonitor::tvPowerChanged);
        monitor.handleLine(record(message));
        QCOMPARE(monitor.tvPower(), power);
        QCOMPARE(monitor.macIsActiveSource(), active);
        // The power starts as unknown, so a rule that sets it gives exactly one signal and the
        // other rows give none.
        QCOMPARE(powerSpy.size(), power == TVPower::unknown ? 0 : 1);
        // An event keeps the time of day in front of the message, while the log gets the bare
        // message. The date, process and category of the record are dropped.
        QCOMPARE(monitor.events(), recorded ? QStringList{"12:00:01.500 " + message} : QStringList());
        QCOMPARE(log.messages("cec"), recorded ? QStringList{message} : QStringList());
    }

    void activeSourceFollowsTheLatestReport() {
        CECMonitor monitor(FakeSource().factory());
        QSignalSpy spy(&monitor, &CECMonitor::macIsActiveSourceChanged);
        monitor.handleLine(record("ActiveSourceStatus changed to YES"));
        monitor.handleLine(record("ActiveSourceStatus changed to YES"));
        QCOMPARE(monitor.macIsActiveSource(), std::optional(true));
        monitor.handleLine(record("ActiveSourceStatus changed to NO"));
        QCOMPARE(monitor.macIsActiveSource(), std::optional(false));
        QCOMPARE(spy.size(), 2); // the repeated YES changed nothing
    }

    void textsAreCutByCharacters() {
        CECMonitor monitor(FakeSource().factory());
        // "é" written as e + combining acute: one character, two code units.
        const QString accent = QStringLiteral("e\u0301");
        const QString message = "TX: " + repeated(accent, 400);
        // The message has 4 + 400 = 404 characters. The event keeps 160 of them after the time (4
        // + 156) and the log keeps 300 (4 + 296). Counting code units would cut far earlier.
        monitor.handleLine(record(message));
        QCOMPARE(monitor.events(), QStringList{"12:00:01.500 TX: " + repeated(accent, 156)});
        QCOMPARE(log.messages("cec"), QStringList{"TX: " + repeated(accent, 296)});
    }

    void linesOfAnotherShape_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("events");
        QTest::newRow("empty") << "" << QStringList();
        QTest::newRow("filter header") << "Filtering the log data using \"process == 1\"" << QStringList();
        QTest::newRow("column header") << "Timestamp               Ty Process[PID:TID]" << QStringList();
        // Not a record, but worth keeping: it goes to the events behind "log: " and to the log
        // behind "log tool: ". The empty line and the two header lines above are dropped from
        // both.
        QTest::newRow("tool error") << "Failed to open /dev/cec0: No such file or directory"
                                    << QStringList{"log: Failed to open /dev/cec0: No such file or directory"};
        // The bracket field may not contain a closing bracket itself, so this is no record, and
        // its standby text must leave the TV power alone.
        QTest::newRow("bracket field with a closing bracket")
            << "a b c d [x]y] RX: TV -> TV: <Standby>" << QStringList{"log: a b c d [x]y] RX: TV -> TV: <Standby>"};
        QTest::newRow("long line") << repeated("x", 250) << QStringList{"log: " + repeated("x", 200)};
    }

    void linesOfAnotherShape() {
        QFETCH(QString, line);
        QFETCH(QStringList, events);
        CECMonitor monitor(FakeSource().factory());
        monitor.handleLine(line);
        QCOMPARE(monitor.events(), events);
        // The log gets the whole line, even the one of 250 characters whose event is cut to 200.
        QCOMPARE(log.messages("cec"), events.isEmpty() ? QStringList() : QStringList{"log tool: " + line});
        QCOMPARE(monitor.tvPower(), TVPower::unknown);
    }

    void keepsTheNewest40Events() {
        CECMonitor monitor(FakeSource().factory());
        for (int i = 1; i <= 41; ++i)
            monitor.handleLine(record(QStringLiteral("TX: event %1").arg(i)));
        QCOMPARE(monitor.events().size(), 40);
        QCOMPARE(monitor.events().first(), "12:00:01.500 TX: event 2");
        QCOMPARE(monitor.events().last(), "12:00:01.500 TX: event 41");
    }

    void linesSplitAcrossChunks() {
        CECMonitor monitor(FakeSource().factory());
        const QByteArray line = record("RX: TV -> Broadcast: <Standby>").toUtf8();
        // The 60 bytes are the prefix of 54 and "RX: TV", so nothing may be parsed yet. The next
        // chunk completes this line and leaves "TX: partial" waiting for its own line feed.
        monitor.ingest(line.left(60));
        QVERIFY(monitor.events().isEmpty());
        monitor.ingest(line.mid(60) + "\n" + record("TX: partial").toUtf8());
        QCOMPARE(monitor.events(), QStringList{"12:00:01.500 RX: TV -> Broadcast: <Standby>"});
        QCOMPARE(monitor.tvPower(), TVPower::standby);
        monitor.ingest("\n");
        QCOMPARE(monitor.events().size(), 2);
    }

    void invalidUtf8BecomesReplacementCharacters() {
        CECMonitor monitor(FakeSource().factory());
        // The bytes 0xff and 0xfe occur in no valid UTF-8 text. Each becomes one U+FFFD, and the
        // rest of the line survives.
        monitor.ingest(record("TX: ").toUtf8() + "\xff\xfe ok\n");
        QCOMPARE(monitor.events(), QStringList{QStringLiteral("12:00:01.500 TX: \uFFFD\uFFFD ok")});
    }

    void startLaunchesOnce() {
        FakeSource source;
        CECMonitor monitor(source.factory());
        QSignalSpy running(&monitor, &CECMonitor::isRunningChanged);
        monitor.start();
        // Has no effect while a source is running: the factory is not asked again, and no second
        // signal or log line follows.
        monitor.start();
        QCOMPARE(source.made.size(), 1);
        QCOMPARE(monitor.isRunning(), true);
        QCOMPARE(monitor.status(), "Running (pid 4242)");
        QCOMPARE(monitor.process(), source.made.first());
        QCOMPARE(running.size(), 1);
        QCOMPARE(log.messages("cec"), QStringList{"CEC monitor started: pid=4242"});
    }

    void failedLaunchCanBeRetried() {
        FakeSource source;
        source.result = {0, "No such file or directory"};
        CECMonitor monitor(source.factory());
        monitor.start();
        QCOMPARE(monitor.status(), "Launch failed: No such file or directory");
        QCOMPARE(monitor.isRunning(), false);
        QVERIFY(!monitor.process());
        QCOMPARE(log.records().last().type, SystemLog::Type::error);
        QCOMPARE(log.messages("cec"), QStringList{"CEC monitor launch failed: No such file or directory"});
        // A failed launch leaves no source behind, so this start asks the factory for a new one
        // instead of being ignored.
        monitor.start();
        QCOMPARE(source.made.size(), 2);
    }

    void endKeepsTheObservedState() {
        FakeSource source;
        CECMonitor monitor(source.factory());
        monitor.start();
        test::FakeCECTraffic *traffic = source.made.first();
        // Only asks the source to terminate. The monitor counts as running until the source
        // reports its end, so output still on its way is taken in.
        monitor.stop();
        QCOMPARE(traffic->terminations, 1);
        QCOMPARE(monitor.status(), "Running (pid 4242)"); // nothing changes before the end arrives
        traffic->send(record("RX: TV -> Broadcast: <Standby>").toUtf8() + "\n" + record("TX: no line feed").toUtf8());
        traffic->end(3);
        QTRY_COMPARE(monitor.status(), "Stopped (exit 3)");
        QCOMPARE(monitor.isRunning(), false);
        QVERIFY(!monitor.process());
        QCOMPARE(monitor.tvPower(), TVPower::standby);
        // The second record never gets its line feed and is dropped at the end, so only the
        // standby line becomes an event.
        QCOMPARE(monitor.events().size(), 1);
        QCOMPARE(log.messages("cec").last(), "CEC monitor stopped: exit=3");
    }

    void missingToolFailsTheLaunch() {
        CECMonitor monitor([this] { return std::make_unique<CecCtlTraffic>("/dev/cec0", tools.filePath("absent")); });
        monitor.start();
        QVERIFY2(monitor.status().startsWith("Launch failed: "), qPrintable(monitor.status()));
        // A reason has to follow the prefix, so that the status tells why the launch failed.
        QVERIFY(monitor.status().size() > QStringLiteral("Launch failed: ").size());
        QCOMPARE(monitor.isRunning(), false);
    }

    void toolOutputAndExitStatus() {
        const QString fixture = HALVORANE_SOURCE_DIR "/tests/DisplayCEC/fixtures/cec-ctl-monitor.txt";
        // The script prints the fixture on standard output, adds a line on standard error and
        // exits with 3, so both streams and the exit status are covered. The single quotes keep a
        // path with spaces in one piece.
        const QString program = tool("cec-ctl", "cat '" + fixture + "'\necho 'Device was disconnected.' >&2\nexit 3");
        CECMonitor monitor([&] { return std::make_unique<CecCtlTraffic>("/dev/cec0", program); });
        monitor.start();
        QVERIFY(monitor.isRunning());
        QVERIFY(monitor.status().startsWith("Running (pid "));
        QTRY_COMPARE(monitor.status(), "Stopped (exit 3)");
        QCOMPARE(monitor.macIsActiveSource(), std::optional(false));
        QVERIFY(monitor.events().contains("log: Device was disconnected."));
        QVERIFY(monitor.events().contains("log: Event: Lost 3 messages"));
        QVERIFY(std::any_of(monitor.events().cbegin(), monitor.events().cend(),
                            [](const QString &event) { return event.endsWith(" HPD now low (PA f.f.f.f)"); }));
        // No line of the tool's header reaches the events.
        for (const QString &event : monitor.events())
            QVERIFY2(!event.contains("Driver") && !event.contains("Logical Address"), qPrintable(event));
    }

    void stopTerminatesTheTool() {
        // With exec, tail replaces the shell under the same process id, so the signal reaches it
        // directly. Without it the shell would be ended and tail could be left running.
        const QString program = tool("cec-ctl-forever", "echo 'Initial Event: State Change: PA: 1.0.0.0, LA mask: "
                                                        "0x0010, Conn Info: no'\nexec tail -f /dev/null");
        CECMonitor monitor([&] { return std::make_unique<CecCtlTraffic>("/dev/cec0", program); });
        monitor.start();
        QVERIFY(monitor.isRunning());
        monitor.stop();
        QTRY_COMPARE(monitor.status(), "Stopped (exit 15)"); // ended by SIGTERM
        QCOMPARE(monitor.isRunning(), false);
    }

    void hardwareCount_data() {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<std::optional<int>>("count");
        QTest::newRow("none") << QStringList{"video0", "null"} << std::optional(0);
        // A number has to follow the prefix, so cecx is not counted and the result is 2.
        // firstAdapter() must pick cec0 although cec1 is created before it.
        QTest::newRow("two") << QStringList{"cec1", "cec0", "cecx", "video0"} << std::optional(2);
    }

    void hardwareCount() {
        QFETCH(QStringList, entries);
        QFETCH(std::optional<int>, count);
        QTemporaryDir dev;
        for (const QString &entry : entries)
            QVERIFY(QFile(dev.filePath(entry)).open(QIODevice::WriteOnly));
        // A temporary folder takes the place of /dev. Its entries are empty plain files, so the
        // count has to go by their names.
        const KernelCECDevices devices(dev.path());
        QCOMPARE(CECHardware::countAndLog(devices), count);
        // Reading *count needs a value, which both rows have; unreadableHardware() covers the
        // empty result.
        QCOMPARE(log.messages("cec"), QStringList{QStringLiteral("CEC hardware: IOAVCECService count=%1").arg(*count)});
        QCOMPARE(devices.firstAdapter(), *count ? std::optional(dev.filePath("cec0")) : std::nullopt);
    }

    void unreadableHardware() {
        const KernelCECDevices devices("/nonexistent-device-folder");
        // The empty optional keeps a folder that cannot be read apart from one without adapters.
        // The logged status is the errno, 2 (ENOENT) for a folder that does not exist.
        QCOMPARE(CECHardware::count(devices), std::nullopt);
        QCOMPARE(log.messages("cec"), QStringList{"CEC hardware lookup failed: status=2"});
        QCOMPARE(log.records().last().type, SystemLog::Type::error);
        QCOMPARE(CECHardware::countAndLog(devices), std::nullopt);
        QCOMPARE(log.messages("cec").last(), "CEC hardware: IOAVCECService count=unreadable");
    }

    void physicalAddressText_data() {
        QTest::addColumn<int>("word");
        QTest::addColumn<std::optional<QString>>("text");
        QTest::newRow("first input") << 0x1000 << std::optional<QString>("1.0.0.0");
        // Each hex digit is one level, highest first: 0xa2b0 splits into a, 2, b and 0. The word
        // 0xffff is no usable address and gives no text instead of f.f.f.f.
        QTest::newRow("hex digits") << 0xa2b0 << std::optional<QString>("a.2.b.0");
        QTest::newRow("invalid") << 0xffff << std::optional<QString>();
    }

    void physicalAddressText() {
        QFETCH(int, word);
        QFETCH(std::optional<QString>, text);
        QCOMPARE(KernelCECDevices::physicalAddressText(quint16(word)), text);
    }
};

// Runs the tests under a QCoreApplication, which gives the QTRY waits an event loop without a GUI.
// The moc include must follow because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestCECMonitor)
#include "tst_CECMonitor.moc"
