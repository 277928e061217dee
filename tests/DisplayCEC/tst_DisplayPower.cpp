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
#include <qcorotask.h>

using namespace halvorane;
using namespace std::chrono_literals;

namespace {

QCoro::Task<> runCycle(DisplayPower *power, bool *done) {
    co_await power->sleepThenWake();
    *done = true;
}

QCoro::Task<> runTool(QString path, QStringList arguments, QString *result) {
    *result = co_await DisplayPower::run(path, arguments);
}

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
        file.write(QStringLiteral("#!/bin/sh\necho \"$*\" >> '%1.calls'\n%2\n").arg(path, body).toUtf8());
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::remove(path + ".calls");
        return path;
    }

    QStringList calls(const QString &name) const {
        QFile file(dir.filePath(name) + ".calls");
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    QString runNow(const QString &path, const QStringList &arguments = {}) {
        QString result;
        test::await(runTool(path, arguments, &result));
        return result;
    }

    DisplayPower::Tools tools() { return {tool("xset"), tool("cec-ctl")}; }

private slots:
    void init() {
        log.clear();
        displays.control = Displays::PowerControl::available;
        displays.asleep = false;
        cec.first.reset();
        cec.address.reset();
    }

    void run_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("result");
        QTest::newRow("silent success") << "exit 0"
                                        << "exit=0";
        QTest::newRow("only white space on stderr") << "printf ' \\n\\t \\n' >&2"
                                                    << "exit=0";
        QTest::newRow("failure with a message") << "echo '  bad option' >&2; exit 1"
                                                << "exit=1 stderr=bad option";
        QTest::newRow("standard output is discarded") << "echo noise; exit 2"
                                                      << "exit=2";
        QTest::newRow("invalid UTF-8") << "printf '\\377x' >&2" << QStringLiteral("exit=0 stderr=\uFFFDx");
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
        QVERIFY2(result.startsWith("launch failed: ") && result.size() > 15, qPrintable(result));
    }

    void sleepAndWakeTheDisplays() {
        DisplayPower power(displays, cec, tools());
        QSignalSpy slept(&power, &DisplayPower::displaysDidSleep);
        QSignalSpy woke(&power, &DisplayPower::displaysDidWake);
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
    }

    void noDisplayPowerIsAFailedTool() {
        QFETCH(Displays::PowerControl, control);
        QFETCH(QString, result);
        displays.control = control;
        displays.asleep.reset();
        DisplayPower power(displays, cec, tools());
        QSignalSpy slept(&power, &DisplayPower::displaysDidSleep);
        QCOMPARE(test::await(power.sleepDisplay()), result);
        QCOMPARE(log.messages("display"), QStringList{"Sleep display: " + result});
        QVERIFY(calls("xset").isEmpty());
        QCOMPARE(slept.size(), 0);
    }

    void theTVFollowsThroughCEC() {
        cec.first = "/dev/cec1";
        cec.address = "2.1.0.0";
        DisplayPower power(displays, cec, tools());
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
        QCOMPARE(calls("cec-ctl"), QStringList{"-d /dev/cec0 -s --to 0 --image-view-on"});
    }

    void switchCycle() {
        DisplayPower power(displays, cec, tools(), 20ms);
        bool done = false;
        runCycle(&power, &done);
        QTRY_VERIFY(done);
        QCOMPARE(calls("xset"), (QStringList{"dpms force off", "dpms force on"}));
    }

    void cancelledPauseStillWakes() {
        DisplayPower power(displays, cec, tools(), std::chrono::hours(1));
        bool done = false;
        runCycle(&power, &done);
        QTRY_COMPARE(log.messages("display"), QStringList{"Sleep display: exit=0"});
        QVERIFY(!done);
        power.cancelPause();
        QTRY_VERIFY(done);
        QCOMPARE(log.messages("display").last(), "Wake display: exit=0");
    }

    void xvfbHasNoDisplayPower() {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X display");
        X11Displays real;
        QCOMPARE(real.powerControl(), Displays::PowerControl::noExtension);
        QCOMPARE(real.areAsleep(), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestDisplayPower)
#include "tst_DisplayPower.moc"
