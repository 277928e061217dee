// Start-up: from starting the program (from its bundle, on an X server with a tray host of its own)
// to its launch line in the log file and to its icon embedded in the tray, and its resident memory
// once started and idle. Five runs.

#include "support/BundledProgram.h"
#include "support/PrivateSoundServer.h"
#include "support/PrivateXServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <cstdio>

using namespace halvorane::test;

namespace {

// Starts the bundled program afresh in each run and polls its log text and the X window tree in a
// single wait, noting when each sign first appears. After a further second in the event loop it
// reads the resident memory from /proc. The X server, sound server and tray host are started once
// and shared by the runs, so their own start-up is not part of the times.
constexpr int runs = 5;

// A file that cannot be opened reads as empty text, which residentKiB turns into -1.
QString fileText(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString output(const QString &program, const QStringList &arguments) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Whether a window of the program sits inside the tray host's panel in the window tree.
bool iconInTray() {
    const QStringList lines = output("xwininfo", {"-root", "-tree"}).split('\n');
    int panelIndent = -1;
    for (const QString &line : lines) {
        // Children are indented deeper than their parent in the tree, so the column of the first
        // non-blank character gives the nesting; a blank line gives -1.
        const int indent = int(line.indexOf(QRegularExpression("\\S")));
        if (line.contains("(\"panel\" \"trayer\")")) {
            panelIndent = indent;
            continue;
        }
        // A line no deeper than the panel ends its subtree. With the panel at column 5, a line at
        // 8 is inside it, while one at 5 is a sibling and a window of the program found there does
        // not count.
        if (panelIndent >= 0 && indent <= panelIndent)
            panelIndent = -1;
        if (panelIndent >= 0 && line.contains("\"halvorane\""))
            return true;
    }
    return false;
}

long residentKiB(qint64 pid) {
    const QString status = fileText(QStringLiteral("/proc/%1/status").arg(pid));
    const auto match = QRegularExpression("VmRSS:\\s+(\\d+) kB").match(status);
    return match.hasMatch() ? match.captured(1).toLong() : -1;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    PrivateXServer x;
    PrivateSoundServer sound;
    // The sound server is started only if the X server came up; `why` then holds the reason of
    // whichever failed.
    if (QString why = x.start();
        !why.isEmpty() || !(why = sound.start("speakers", "device.description=Speakers")).isEmpty()) {
        std::printf("skipped: %s\n", qPrintable(why));
        return 0;
    }
    QProcess tray;
    tray.setStandardOutputFile(QProcess::nullDevice());
    tray.setStandardErrorFile(QProcess::nullDevice());
    tray.start("trayer", {"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "32",
                          "--SetDockType", "true", "--transparent", "false"});
    // A started process may not have its window yet. Waiting for the panel keeps the tray host's
    // start out of the first run's icon time.
    if (!tray.waitForStarted() ||
        !runUntil(
            [] {
                return output("xwininfo", {"-root", "-tree"}).contains("(\"panel\" \"trayer\")");
            },
            5000)) {
        std::printf("skipped: needs trayer\n");
        return 0;
    }
    for (int run = 1; run <= runs; ++run) {
        BundledProgram program;
        QProcessEnvironment env;
        env.insert("PULSE_SERVER", sound.address());
        QElapsedTimer clock;
        // Runs from before the launch, so creating the process is included.
        clock.start();
        program.start(env);
        // -1 means not seen yet, and is printed as it is if the 15 seconds run out.
        double launchLine = -1, trayIcon = -1;
        (void)runUntil(
            [&] {
                // Checked before the tray, so that the xwininfo call of the same poll does not add
                // to this time. The icon's time does include that call.
                if (launchLine < 0 && program.logText().contains("] [app] Launch: "))
                    launchLine = double(clock.nsecsElapsed()) / 1e6;
                if (trayIcon < 0 && iconInTray())
                    trayIcon = double(clock.nsecsElapsed()) / 1e6;
                return launchLine >= 0 && trayIcon >= 0;
            },
            15000);
        QEventLoop idle;
        QTimer::singleShot(1000, &idle, &QEventLoop::quit);
        idle.exec();
        std::printf("run %d: launch line after %.1f ms, tray icon after %.1f ms, idle resident memory %ld KiB\n", run,
                    launchLine, trayIcon, residentKiB(program.pid()));
        // Ends this run's program, since iconInTray cannot tell its icon from that of the next
        // run.
        program.terminate();
    }
    tray.terminate();
    tray.waitForFinished();
    return 0;
}
