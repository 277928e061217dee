/*
 * Checks that the displays are put to sleep and woken, that the TV follows through CEC when there
 * is an adapter, and that DPMS ends up as it was. The tools are shell scripts that append their
 * arguments to a calls file, which the tests read back to see what ran and in which order.
 * FakeDisplays answers with values set by the test, while ServerDPMS derives its state from that
 * same file and so reacts to the tool. A task is either awaited or held as a RunningTask, so that
 * the test can act during its pause.
 */
#include "DisplayCEC/DisplayPower.h"
#include "Platform/Displays.h"
#include "support/Await.h"
#include "support/FakeCECDevices.h"
#include "support/FakeDisplays.h"
#include "support/LogCapture.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace halvorane;
using namespace std::chrono_literals;

namespace {

// The X server's DPMS as the stand-in "xset", this layer and the user leave it. Each line of the
// tool's calls file is one step, so the file also shows their order: "dpms force off|on" from the
// tool enables DPMS and sets the level (as the real tool does), "disable" (or "disable refused")
// from this layer, "input" from the user, which turns the displays on.
class ServerDPMS : public Displays {
public:
    // The path must be that of the calls file of the xset script, because the script and this
    // object both add their steps to it.
    ServerDPMS(QString stepsFile, bool enabled) : m_stepsFile(std::move(stepsFile)), m_enabledAtStart(enabled) {}

    bool refusesDisable = false;

    PowerControl powerControl() const override { return PowerControl::available; }
    std::optional<bool> areAsleep() const override {
        const State now = state();
        return now.enabled && now.off;
    }
    std::optional<bool> isPowerSavingEnabled() const override { return state().enabled; }
    bool disablePowerSaving() override {
        // A refusal is written down as well, so a test can see the attempt. state() matches no
        // step of that name and therefore leaves DPMS enabled.
        append(refusesDisable ? "disable refused" : "disable");
        return !refusesDisable;
    }
    int watchReconfiguration() override { return 0; }

    // Turns the displays on but leaves DPMS enabled, so the disable step is still needed
    // afterwards.
    void userInput() { append("input"); }

private:
    struct State {
        bool enabled;
        bool off;
    };

    // Replays the steps from the beginning on each call, so nothing has to be kept in step with
    // the script. Starting disabled, "dpms force off", "input" and "disable" give enabled and off,
    // then enabled and on, then disabled.
    State state() const {
        State now{m_enabledAtStart, false};
        QFile file(m_stepsFile);
        // A missing file means that no step has happened yet, since tool() deletes it and the
        // first step creates it.
        if (!file.open(QIODevice::ReadOnly))
            return now;
        for (const QString &step : QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)) {
            if (step.startsWith("dpms force "))
                now = {true, step.endsWith("off")};
            else if (step == "disable")
                now = {false, false};
            else if (step == "input")
                now.off = false;
        }
        return now;
    }

    void append(const char *step) {
        QFile file(m_stepsFile);
        // Appending and closing at each step keeps the entries of this process and of the script
        // in the order in which they happen.
        file.open(QIODevice::Append);
        file.write(QByteArray(step) + '\n');
    }

    QString m_stepsFile;
    bool m_enabledAtStart;
};

} // namespace

class TestDisplayPower : public QObject {
    Q_OBJECT
    test::LogCapture log;
    QTemporaryDir dir;
    test::FakeDisplays displays;
    test::FakeCECDevices cec;

    // A tool that appends its arguments, one line per call, to "<name>.calls", then runs `body`.
    QString tool(const QString &name, const QString &body = QStringLiteral("exit 0")) {
        const QString path = dir.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        // arg(path, body) fills both places in one pass, so a percent sign in either text is left
        // alone. "$*" joins the arguments with spaces, so the record does not show where one
        // argument ends.
        file.write(QStringLiteral("#!/bin/sh\necho \"$*\" >> '%1.calls'\n%2\n").arg(path, body).toUtf8());
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The folder serves the whole class, so calls left by an earlier test would be counted in
        // this one. Creating a tool again starts a new record.
        QFile::remove(path + ".calls");
        return path;
    }

    // A tool that has not run has no calls file, which reads as an empty list.
    QStringList calls(const QString &name) const {
        QFile file(dir.filePath(name) + ".calls");
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    QString runNow(const QString &path, const QStringList &arguments = {}) {
        return test::await(DisplayPower::run(path, arguments));
    }

    DisplayPower::Tools tools() { return {tool("xset"), tool("cec-ctl")}; }

private slots:
    void init() {
        log.clear();
        displays.control = Displays::PowerControl::available;
        displays.asleep = false;
        // Without an adapter no CEC command is sent, so a test that wants one has to set the
        // adapter itself.
        cec.first.reset();
        cec.address.reset();
    }

    void run_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("result");
        QTest::newRow("silent success") << "exit 0"
                                        << "exit=0";
        // The text is trimmed before it is checked for being empty, so the stderr part is missing
        // here. In the next row trimming removes the leading blanks and the line feed.
        QTest::newRow("only white space on stderr") << "printf ' \\n\\t \\n' >&2"
                                                    << "exit=0";
        QTest::newRow("failure with a message") << "echo '  bad option' >&2; exit 1"
                                                << "exit=1 stderr=bad option";
        QTest::newRow("standard output is discarded") << "echo noise; exit 2"
                                                      << "exit=2";
        // printf turns the octal escape into the byte 0xff, which is not valid UTF-8; it becomes
        // U+FFFD and the x after it is kept.
        QTest::newRow("invalid UTF-8") << "printf '\\377x' >&2" << QStringLiteral("exit=0 stderr=\uFFFDx");
        // The shell kills itself, and the result shows the bare signal number 9, not the 137 (128
        // + 9) that a calling shell would report.
        QTest::newRow("killed") << "kill -9 $$"
                                << "exit=9";
    }

    void run() {
        QFETCH(QString, body);
        QFETCH(QString, result);
        QCOMPARE(runNow(tool("t", body), {"a b", "c"}), result);
        QCOMPARE(calls("t"), QStringList{"a b c"});
    }

    void missingTool() {
        const QString result = runNow(dir.filePath("absent"));
        // "launch failed: " has 15 characters, so a reason must follow it.
        QVERIFY2(result.startsWith("launch failed: ") && result.size() > 15, qPrintable(result));
    }

    void sleepAndWakeTheDisplays() {
        DisplayPower power(displays, cec, tools());
        QSignalSpy slept(&power, &DisplayPower::displaysDidSleep);
        QSignalSpy woke(&power, &DisplayPower::displaysDidWake);
        // The script changes nothing in the fake, so the test sets the state that the displays
        // would have after each call.
        displays.asleep = true;
        QCOMPARE(test::await(power.sleep()), "exit=0");
        displays.asleep = false;
        QCOMPARE(test::await(power.wakeDisplay()), "exit=0");
        QCOMPARE(calls("xset"), (QStringList{"dpms force off", "dpms force on"}));
        QCOMPARE(log.messages("display"), (QStringList{"Sleep display: exit=0", "Wake display: exit=0"}));
        QCOMPARE(slept.size(), 1);
        QCOMPARE(woke.size(), 1);
        QVERIFY(calls("cec-ctl").isEmpty()); // no adapter
    }

    void noDisplayPowerIsAFailedTool_data() {
        QTest::addColumn<Displays::PowerControl>("control");
        QTest::addColumn<QString>("result");
        QTest::newRow("no DPMS") << Displays::PowerControl::noExtension
                                 << "exit=1 stderr=Server does not have the DPMS Extension";
        QTest::newRow("no X") << Displays::PowerControl::noDisplay
                              << "exit=1 stderr=No X display to put to sleep or wake";
        QTest::newRow("a Wayland desktop without display power")
            << Displays::PowerControl::noCompositorSupport
            << "exit=1 stderr=This Wayland desktop lets no program put the displays to sleep or wake them (GNOME, "
               "KDE Plasma and sway do)";
    }

    void noDisplayPowerIsAFailedTool() {
        QFETCH(Displays::PowerControl, control);
        QFETCH(QString, result);
        displays.control = control;
        displays.asleep.reset();
        DisplayPower power(displays, cec, tools());
        QSignalSpy slept(&power, &DisplayPower::displaysDidSleep);
        // The failure has the form of a failed tool, so one log format fits both, yet no tool is
        // run and no sleep signal is sent.
        QCOMPARE(test::await(power.sleepDisplay()), result);
        QCOMPARE(log.messages("display"), QStringList{"Sleep display: " + result});
        QVERIFY(calls("xset").isEmpty());
        QCOMPARE(slept.size(), 0);
    }

    // On Wayland the compositor switches the displays in place of the tool; its answer is the
    // result, and the TV follows through CEC as after the tool.
    void theCompositorSwitchesInPlaceOfTheTool() {
        cec.first = "/dev/cec0";
        displays.switchResults = {"exit=0", "exit=1 stderr=no answer in time"};
        DisplayPower power(displays, cec, tools());
        QSignalSpy slept(&power, &DisplayPower::displaysDidSleep);
        displays.asleep = true;
        QCOMPARE(test::await(power.sleepDisplay()), "exit=0");
        // The failed answer does not stop the CEC step: the TV is still told to wake, as the last
        // log line shows.
        QCOMPARE(test::await(power.wakeDisplay()), "exit=1 stderr=no answer in time");
        QCOMPARE(displays.switches, (QList<bool>{false, true}));
        QVERIFY(calls("xset").isEmpty());
        QCOMPARE(log.messages("display"),
                 (QStringList{"Sleep display: exit=0", "CEC standby: exit=0",
                              "Wake display: exit=1 stderr=no answer in time", "CEC wake: exit=0"}));
        QCOMPARE(slept.size(), 1);
    }

    void theTVFollowsThroughCEC() {
        cec.first = "/dev/cec1";
        cec.address = "2.1.0.0";
        DisplayPower power(displays, cec, tools());
        // The task ends only after its CEC command has finished, so the records can be compared
        // below without waiting.
        test::await(power.sleepDisplay());
        test::await(power.wakeDisplay());
        QCOMPARE(calls("cec-ctl"),
                 (QStringList{"-d /dev/cec1 -s --to 0 --standby",
                              "-d /dev/cec1 -s --to 0 --image-view-on --active-source phys-addr=2.1.0.0"}));
        QCOMPARE(log.messages("display"), (QStringList{"Sleep display: exit=0", "CEC standby: exit=0",
                                                       "Wake display: exit=0", "CEC wake: exit=0"}));
    }

    void wakeWithoutAddressOnlyTurnsTheTVOn() {
        cec.first = "/dev/cec0";
        DisplayPower power(displays, cec, tools());
        test::await(power.wakeDisplay());
        // Announcing an active source needs the physical address, so without one only the
        // image-view-on part is sent.
        QCOMPARE(calls("cec-ctl"), QStringList{"-d /dev/cec0 -s --to 0 --image-view-on"});
    }

    void switchCycle() {
        // The last argument is the pause between sleep and wake, kept short so that the cycle ends
        // within the wait below.
        DisplayPower power(displays, cec, tools(), 20ms);
        const test::RunningTask cycle(power.sleepThenWake());
        QTRY_VERIFY(cycle.ended());
        QCOMPARE(calls("xset"), (QStringList{"dpms force off", "dpms force on"}));
    }

    void cancelledPauseStillWakes() {
        // An hour is far longer than QTRY waits, so the cycle can end in time only if
        // cancelPause() cuts the pause short. The wake must follow all the same, or the displays
        // would stay asleep.
        DisplayPower power(displays, cec, tools(), std::chrono::hours(1));
        const test::RunningTask cycle(power.sleepThenWake());
        QTRY_COMPARE(log.messages("display"), QStringList{"Sleep display: exit=0"});
        QVERIFY(!cycle.ended());
        power.cancelPause();
        QTRY_VERIFY(cycle.ended());
        QCOMPARE(log.messages("display").last(), "Wake display: exit=0");
    }

    void switchCycleLeavesPowerSavingAsItWas_data() {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("refusesDisable");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("lastLine");
        QTest::addColumn<bool>("enabledAfter");
        // The tool enables DPMS as a side effect, so a server that started with it disabled needs
        // a closing disable. The next row started enabled and has nothing to undo.
        QTest::newRow("kept disabled") << false << false << QStringList{"dpms force off", "dpms force on", "disable"}
                                       << "Display power saving (DPMS) disabled again, as it was" << false;
        QTest::newRow("kept enabled") << true << false << QStringList{"dpms force off", "dpms force on"}
                                      << "Wake display: exit=0" << true;
        // The refusal is reported as the last log line, and DPMS stays enabled as the tool left
        // it.
        QTest::newRow("cannot be disabled again")
            << false << true << QStringList{"dpms force off", "dpms force on", "disable refused"}
            << "Display power saving (DPMS) could not be disabled again" << true;
    }

    void switchCycleLeavesPowerSavingAsItWas() {
        QFETCH(bool, enabled);
        QFETCH(bool, refusesDisable);
        ServerDPMS server(dir.filePath("xset.calls"), enabled);
        server.refusesDisable = refusesDisable;
        // tools() is evaluated before the DisplayPower is built and deletes the steps of the
        // previous row. The server reads the file only when asked, so its first state is the one
        // given by enabled.
        DisplayPower power(server, cec, tools(), 20ms);
        const test::RunningTask cycle(power.sleepThenWake());
        QTRY_VERIFY(cycle.ended());
        QTEST(calls("xset"), "steps");
        QTEST(log.messages("display").last(), "lastLine");
        QTEST(*server.isPowerSavingEnabled(), "enabledAfter");
    }

    // Turning the TV off leaves the displays asleep: DPMS is disabled again when the user wakes them,
    // also after two sleeps in a row (the second finds DPMS enabled by the first).
    void turnOffDisablesPowerSavingOnceTheDisplaysAreOn() {
        ServerDPMS server(dir.filePath("xset.calls"), false);
        DisplayPower power(server, cec, tools());
        test::await(power.sleep());
        // DPMS is enabled now, but only because of the first sleep. The earlier disabled state has
        // to be remembered, or this one would be taken for the user's setting and kept.
        test::await(power.sleep());
        QCOMPARE(server.isPowerSavingEnabled(), true);
        server.userInput();
        // Two sleeps lead to one disable, and only after the input: in this model disabling also
        // turns the displays on, so doing it at once would undo the sleep.
        QTRY_COMPARE(calls("xset"), (QStringList{"dpms force off", "dpms force off", "input", "disable"}));
        QCOMPARE(server.isPowerSavingEnabled(), false);
        QCOMPARE(log.messages("display").last(), "Display power saving (DPMS) disabled again, as it was");
    }

    // A user who wakes the displays during the switch pause gets DPMS disabled then, and again after
    // the wake, which enables it once more.
    void wokenDuringThePauseDisablesAfterTheWakeToo() {
        ServerDPMS server(dir.filePath("xset.calls"), false);
        DisplayPower power(server, cec, tools(), std::chrono::hours(1));
        const test::RunningTask cycle(power.sleepThenWake());
        // The input has to come after the sleep, so the test waits until the tool has written its
        // step.
        QTRY_COMPARE(calls("xset"), QStringList{"dpms force off"});
        server.userInput();
        // Waits for the first disable before ending the pause, so that the second one can only
        // belong to the wake.
        QTRY_COMPARE(calls("xset"), (QStringList{"dpms force off", "input", "disable"}));
        power.cancelPause();
        QTRY_VERIFY(cycle.ended());
        QCOMPARE(calls("xset"), (QStringList{"dpms force off", "input", "disable", "dpms force on", "disable"}));
        QCOMPARE(server.isPowerSavingEnabled(), false);
    }

    void xvfbHasNoDisplayPower() {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X display");
        X11Displays real;
        // Holds for an X server without the DPMS extension, such as Xvfb here; on a display that
        // has DPMS this check fails. The two states are then unknown, not false, and disabling
        // reports failure.
        QCOMPARE(real.powerControl(), Displays::PowerControl::noExtension);
        QCOMPARE(real.areAsleep(), std::nullopt);
        QCOMPARE(real.isPowerSavingEnabled(), std::nullopt);
        QVERIFY(!real.disablePowerSaving());
    }
};

QTEST_GUILESS_MAIN(TestDisplayPower)
#include "tst_DisplayPower.moc"
