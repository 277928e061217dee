/*
 * Runs the built program as a child process and judges it from outside: by exit status, standard
 * output, standard error and the log file. Cases that need full control of the environment or the
 * arguments drive a QProcess with temporary state and runtime folders and read the log through
 * `logLines`; the others use BundledProgram, where a second object built on the first shares its
 * session and log. A start is asynchronous, so a case waits for a log line or for the exit before
 * it signals, compares or starts the next copy. The regular expressions at the top tell a whole
 * log line from a torn one and a real launch from a refused one.
 */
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

// Anchored at both ends, so two lines run together or a line cut in its head do not match.
// "2025-03-07 14:05:09.042 [INFO] [app] Quit" does. In `[^]]*` the first closing bracket is a
// literal: the channel is anything up to the next "]".
const QRegularExpression
    lineForm("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3} \\[(DEBUG|INFO|ERROR)\\] \\[[^]]*\\] .*$");
// The version and the closing pid keep out the refused copy's line, which goes on "Halvorane is
// already running" after the same "Launch: ". Group 1 is the pid.
const QRegularExpression launchSummary("\\[app\\] Launch: Halvorane 1\\.0 .* pid=(\\d+)$");

QString logFile(const QTemporaryDir &state) { return state.filePath("Logs/Halvorane/app.log"); }

// Empty while the file does not exist yet, so it can be polled; wait for a line before calling
// `first()` or `last()`. Skipping empty parts drops the piece after the final newline, which makes
// `last()` the last line written.
QStringList logLines(const QTemporaryDir &state) {
    QFile file(logFile(state));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

} // namespace

// Holds no fields: each case starts its own processes, so none relies on another having run before
// it.
class TestLaunch : public QObject {
    Q_OBJECT
private slots:
    // By default each of these signals kills a process outright, so a clean exit shows that the
    // program handles it.
    void launchLineThenQuitOnSignal_data() {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGHUP") << SIGHUP;
    }
    void launchLineThenQuitOnSignal() {
        QFETCH(int, signalNumber);
        QTemporaryDir state, runtime; // a session of its own: other copies of this test run beside it
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Moves the log below the temporary folder, where `logFile` looks for it.
        env.insert("XDG_STATE_HOME", state.path());
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        env.remove("APP_SANDBOX_CONTAINER_ID");
        // Without a display the start would end with status 1, as `noXDisplayEndsTheStart` checks;
        // Qt's offscreen platform lets this case run on a headless machine.
        if (!env.contains("DISPLAY"))
            env.insert("QT_QPA_PLATFORM", "offscreen");
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QStringLiteral(HALVORANE_APP_DIR "/bin/halvorane"), {});
        QVERIFY(program.waitForStarted());

        QTRY_VERIFY_WITH_TIMEOUT(!logLines(state).isEmpty(), 15000);
        const QString launch = logLines(state).first();
        // Stricter than `launchSummary`: the whole line with its fields in order. The bundle path
        // may hold no space, and `arch=x86_64` ties the case to that architecture.
        const QRegularExpression form(
            "^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3} \\[INFO\\] \\[app\\] Launch: Halvorane 1\\.0 \\(1\\) "
            "edition=direct sandboxed=false bundle=\\S+ built=\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3} "
            "macOS=.+ arch=x86_64 pid=(\\d+)$");
        const auto match = form.match(launch);
        QVERIFY2(match.hasMatch(), qPrintable(launch));
        // Compared while the program runs, because QProcess gives 0 as the pid once the process
        // has ended.
        QCOMPARE(match.captured(1).toLongLong(), program.processId());

        ::kill(pid_t(program.processId()), signalNumber);
        QVERIFY(program.waitForFinished(15000));
        // Death by the signal itself would read as CrashExit here.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QVERIFY(logLines(state).last().endsWith(" [INFO] [app] Quit"));
    }

    // A second copy in the same session logs that one runs and quits; the first goes on, and the
    // file holds whole lines of both.
    void aSecondCopyQuits() {
        BundledProgram first;
        QVERIFY(first.start());
        // The first copy must have launched before the second starts, or it would be open which of
        // the two is refused.
        QTRY_VERIFY_WITH_TIMEOUT(first.logText().contains("[app] Launch: Halvorane 1.0"), 15000);
        BundledProgram second(&first);
        QVERIFY(second.start());
        QCOMPARE(second.waitForExit(), 0);

        const QStringList lines = first.logText().split('\n', Qt::SkipEmptyParts);
        for (const QString &line : lines)
            QVERIFY2(lineForm.match(line).hasMatch(), qPrintable(line));
        const QStringList launches = lines.filter(launchSummary);
        // Both copies write to this log, but only the one that stays writes the summary line.
        QCOMPARE(launches.size(), 1);
        QCOMPARE(launchSummary.match(launches.first()).captured(1).toLongLong(), first.pid());
        QCOMPARE(
            lines.filter(" [INFO] [app] Launch: Halvorane is already running in this session, this copy quits").size(),
            1);

        QCOMPARE(first.terminate(), 0);
        QVERIFY(first.logText().trimmed().endsWith("[app] Quit"));
    }

    // A copy that was killed leaves no lock behind: the next one starts.
    void aKilledCopyDoesNotHoldTheSession() {
        BundledProgram first;
        QVERIFY(first.start());
        QTRY_VERIFY_WITH_TIMEOUT(first.logText().contains("[app] Launch: Halvorane 1.0"), 15000);
        ::kill(pid_t(first.pid()), SIGKILL);
        // -1 stands for an end by signal. Waiting for it also makes sure the killed process is
        // gone before the next copy starts.
        QCOMPARE(first.waitForExit(), -1);

        BundledProgram next(&first);
        QVERIFY(next.start());
        // The killed copy's launch line is still in the shared log, so the new start shows as the
        // second one.
        QTRY_COMPARE_WITH_TIMEOUT(first.logText().split('\n', Qt::SkipEmptyParts).filter(launchSummary).size(), 2,
                                  15000);
        QCOMPARE(next.terminate(), 0);
        QVERIFY(!first.logText().contains("already running"));
    }

    // `line` is the bare message: standard error must be exactly that plus a newline, while the
    // log puts its time, level and channel in front.
    void noXDisplayEndsTheStart_data() {
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("sessionType");
        QTest::addColumn<QString>("line");
        QTest::newRow("no DISPLAY") << ""
                                    << ""
                                    << "Halvorane needs an X11 display: DISPLAY is not set";
        QTest::newRow("no server") << "unix:9999"
                                   << ""
                                   << "Halvorane needs an X11 display: cannot open display \"unix:9999\"";
        // A Wayland session without a compositor to reach leaves Qt only X11.
        QTest::newRow("Wayland session, no WAYLAND_DISPLAY") << ""
                                                             << "wayland"
                                                             << "Halvorane needs an X11 display: DISPLAY is not set";
    }

    // Before Qt can abort on it: exit status 1 and one line on standard error and in the log.
    void noXDisplayEndsTheStart() {
        QFETCH(QString, display);
        QFETCH(QString, sessionType);
        QFETCH(QString, line);
        BundledProgram program;
        QProcessEnvironment env;
        env.insert("DISPLAY", display);
        // An empty `sessionType` means the case does not set the variable, which differs from
        // setting it to an empty text.
        if (!sessionType.isEmpty())
            env.insert("XDG_SESSION_TYPE", sessionType);
        QVERIFY(program.start(env));
        QCOMPARE(program.waitForExit(), 1);
        QCOMPARE(program.errorText(), line + "\n");
        QVERIFY(program.logText().endsWith(" [ERROR] [app] " + line + "\n"));
    }

    // An empty expected text means that the stream must stay empty. Otherwise standard output need
    // only contain the text, while standard error must start with it. Status 2 marks a wrong
    // command line, apart from the 1 of a failed start.
    void theCommandLineIsAnswered_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("standardOutput");
        QTest::addColumn<QString>("standardError");
        QTest::newRow("--help") << QStringList{"--help"} << 0 << "halvorane [options]\n"
                                << "";
        QTest::newRow("-h") << QStringList{"-h"} << 0 << "-v, --version"
                            << "";
        QTest::newRow("--version") << QStringList{"--version"} << 0 << "Halvorane 1.0\n"
                                   << "";
        QTest::newRow("unknown option") << QStringList{"--bogus"} << 2 << ""
                                        << "Unknown option 'bogus'.\n\nUsage: ";
        QTest::newRow("an argument") << QStringList{"tv"} << 2 << ""
                                     << "Unknown argument: tv\n\nUsage:";
    }

    // Answered before anything starts: without a display, and with nothing written to the log.
    void theCommandLineIsAnswered() {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, standardOutput);
        QFETCH(QString, standardError);
        QTemporaryDir state, runtime;
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_STATE_HOME", state.path());
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        env.remove("DISPLAY");
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(HALVORANE_APP_DIR "/bin/halvorane"), arguments);
        QVERIFY(program.waitForFinished(15000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), exitCode);
        const QString out = QString::fromUtf8(program.readAllStandardOutput());
        const QString err = QString::fromUtf8(program.readAllStandardError());
        QVERIFY2(standardOutput.isEmpty() ? out.isEmpty() : out.contains(standardOutput), qPrintable(out));
        QVERIFY2(standardError.isEmpty() ? err.isEmpty() : err.startsWith(standardError), qPrintable(err));
        // The log would be created below `state`, so a missing file proves that nothing was
        // logged.
        QVERIFY(!QFile::exists(logFile(state)));
    }

    // A log folder that cannot be made is said once on standard error; the program runs on.
    void anUnwritableLogFolderIsReported() {
        QTemporaryDir dir;
        QFile plain(dir.filePath("plain-file"));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        BundledProgram program;
        QProcessEnvironment env;
        env.insert("XDG_STATE_HOME", dir.filePath("plain-file/state")); // no folder below a file
        // The expected message ends in the system's own error text, which is in English only under
        // a fixed locale.
        env.insert("LC_ALL", "C");
        QVERIFY(program.start(env));
        const QString line = "Log file can't be written: " + dir.filePath("plain-file/state") +
                             "/Logs/Halvorane/app.log: Not a directory\n";
        QTRY_VERIFY_WITH_TIMEOUT(program.errorText().contains(line), 15000);
        QCOMPARE(program.terminate(), 0);
        // Counted after the exit, so that lines logged later, up to the quit, have had their
        // chance to repeat the message.
        QCOMPARE(program.errorText().count(line), 1);
    }
};

// The test needs no GUI application of its own, so it can run without a display; only the child
// process may want one.
QTEST_GUILESS_MAIN(TestLaunch)
#include "tst_Launch.moc"
