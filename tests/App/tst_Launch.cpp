#include "support/BundledProgram.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

using halvorane::test::BundledProgram;

QString logFile(const QTemporaryDir &state) { return state.filePath("Logs/Halvorane/app.log"); }

QStringList logLines(const QTemporaryDir &state) {
    QFile file(logFile(state));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

} // namespace

class TestLaunch : public QObject {
    Q_OBJECT
private slots:
    void launchLineThenQuitOnSignal_data() {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGHUP") << SIGHUP;
    }
    void launchLineThenQuitOnSignal() {
        QFETCH(int, signalNumber);
        QTemporaryDir state;
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_STATE_HOME", state.path());
        env.remove("APP_SANDBOX_CONTAINER_ID");
        if (!env.contains("DISPLAY"))
            env.insert("QT_QPA_PLATFORM", "offscreen");
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QStringLiteral(HALVORANE_APP_DIR "/bin/halvorane"), {});
        QVERIFY(program.waitForStarted());

        QTRY_VERIFY_WITH_TIMEOUT(!logLines(state).isEmpty(), 15000);
        const QString launch = logLines(state).first();
        const QRegularExpression form(
            "^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3} \\[INFO\\] \\[app\\] Launch: Halvorane 1\\.0 \\(1\\) "
            "edition=direct sandboxed=false bundle=\\S+ built=\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3} "
            "macOS=.+ arch=x86_64 pid=(\\d+)$");
        const auto match = form.match(launch);
        QVERIFY2(match.hasMatch(), qPrintable(launch));
        QCOMPARE(match.captured(1).toLongLong(), program.processId());

        ::kill(pid_t(program.processId()), signalNumber);
        QVERIFY(program.waitForFinished(15000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QVERIFY(logLines(state).last().endsWith(" [INFO] [app] Quit"));
    }

    void noXDisplayEndsTheStart_data() {
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("line");
        QTest::newRow("no DISPLAY") << ""
                                    << "Halvorane needs an X11 display: DISPLAY is not set";
        QTest::newRow("no server") << "unix:9999"
                                   << "Halvorane needs an X11 display: cannot open display \"unix:9999\"";
    }

    // Before Qt can abort on it: exit status 1 and one line on standard error and in the log.
    void noXDisplayEndsTheStart() {
        QFETCH(QString, display);
        QFETCH(QString, line);
        BundledProgram program;
        QProcessEnvironment env;
        env.insert("DISPLAY", display);
        QVERIFY(program.start(env));
        QCOMPARE(program.waitForExit(), 1);
        QCOMPARE(program.errorText(), line + "\n");
        QVERIFY(program.logText().endsWith(" [ERROR] [app] " + line + "\n"));
    }
};

QTEST_GUILESS_MAIN(TestLaunch)
#include "tst_Launch.moc"
