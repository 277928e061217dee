// Idle wake-ups of the main thread, and timers firing, with the media-key tap, the sound-output
// watcher and the CEC monitor running and nothing happening. Both should be zero.
// The CEC monitor runs cec-ctl on the first adapter; without one it runs a stand-in that, like a
// quiet adapter, prints nothing and never ends.

#include "DisplayCEC/CECMonitor.h"
#include "Platform/CecCtlTraffic.h"
#include "VolumeKeys/AudioOutput.h"
#include "VolumeKeys/MediaKeyTap.h"
#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

using namespace halvorane;

namespace {

constexpr int seconds = 5;

// Voluntary context switches of the calling thread: one each time it wakes from waiting.
long wakeups() {
    QFile status(QStringLiteral("/proc/self/task/%1/status").arg(long(syscall(SYS_gettid))));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("voluntary_ctxt_switches:"))
            return line.mid(24).trimmed().toLong();
    return -1;
}

class TimerCounter : public QObject {
public:
    int timers = 0;
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Timer)
            ++timers;
        return false;
    }
};

// Runs the event loop for a while; the end comes from another thread, not from a timer.
void runFor(int duration) {
    std::thread ender([duration] {
        std::this_thread::sleep_for(std::chrono::seconds(duration));
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    });
    QCoreApplication::exec();
    ender.join();
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    test::LogCapture log;

    MediaKeyTap tap;
    tap.claim = [](MediaKey) { return true; };
    tap.startTap();
    AudioOutput output;

    QTemporaryDir dir;
    const std::optional<QString> adapter = CECDevices::system().firstAdapter();
    QString tool = QStringLiteral("/usr/bin/cec-ctl");
    if (!adapter) {
        tool = dir.filePath(QStringLiteral("quiet-cec-ctl"));
        QFile script(tool);
        script.open(QIODevice::WriteOnly);
        script.write("#!/bin/sh\nexec sleep infinity\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    }
    CECMonitor monitor([&] { return std::make_unique<CecCtlTraffic>(adapter.value_or("/dev/cec0"), tool); });
    monitor.start();

    runFor(1); // settle: the sound server's first answers, the tool's start
    std::printf("tap: %s; sound output: %s (%s); CEC monitor: %s\n", qPrintable(tap.status()),
                qPrintable(output.deviceName()), qPrintable(output.transport()), qPrintable(monitor.status()));

    TimerCounter counter;
    app.installEventFilter(&counter);
    const long before = wakeups();
    runFor(seconds);
    // The loop's own end costs one wake-up.
    const long woke = wakeups() - before - 1;
    std::printf("idle over %d s: %.2f main-thread wake-ups/s, %.2f timers fired/s\n", seconds, double(woke) / seconds,
                double(counter.timers) / seconds);
    monitor.stop();
    return 0;
}
