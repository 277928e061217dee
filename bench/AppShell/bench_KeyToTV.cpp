// Key to TV: the program started from its bundle with a UPnP TV chosen and a TV sound sink; the
// time from an XTest volume-up press to the SetVolume request arriving at the fake renderer, over
// 200 presses 15 ms apart, printed beside the key tap's own latency (bench_KeyTapLatency on the same
// server). The waits sleep between events, so that the benchmark takes no core from the program.

#include "Platform/UserDefaults.h"
#include "support/BundledProgram.h"
#include "support/FakeUPnPRenderer.h"
#include "support/PrivateSoundServer.h"
#include "support/PrivateXServer.h"
#include "support/TVRecord.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include <X11/XF86keysym.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

using namespace halvorane;
using namespace halvorane::test;

namespace {

constexpr int pressCount = 200;

// Lets the program finish its reply handling before the next press, so presses do not merge.
void settle(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    PrivateXServer x;
    PrivateSoundServer sound;
    if (QString why = x.start();
        !why.isEmpty() || !(why = sound.start("tv", "'device.description=TV device.form_factor=tv'")).isEmpty()) {
        std::printf("skipped: %s\n", qPrintable(why));
        return 0;
    }
    FakeUPnPRenderer renderer;
    renderer.setVolume(0);
    QElapsedTimer clock;
    clock.start();
    qint64 arrivedAt = -1;
    QObject::connect(&renderer, &FakeUPnPRenderer::requestReceived, [&](const FakeUPnPRenderer::Request &request) {
        if (request.action() == QLatin1String("SetVolume"))
            arrivedAt = clock.nsecsElapsed();
    });

    BundledProgram program;
    UserDefaults(program.configFolder() + "/Halvorane/Halvorane.conf")
        .setData("selectedTV", TVRecord(renderer).record().encoded());
    QProcessEnvironment env;
    env.insert("PULSE_SERVER", sound.address());
    // The keys go to the TV once the tap runs, the TV has answered and the sound output is known to
    // be the TV: a press before then is left to the desktop.
    const QStringList ready{"Event tap started: listenOnly=false", "TV status: reachable",
                            "Audio output: TV transport=HDMI volumeControl=false"};
    const auto isReady = [&] {
        const QString log = program.logText();
        return std::all_of(ready.cbegin(), ready.cend(), [&](const QString &line) { return log.contains(line); });
    };
    if (!program.start(env) || !runUntil(isReady, 15000)) {
        std::printf("failed: the program did not get ready to send volume keys to the TV\n%s\n",
                    qPrintable(program.logText()));
        return 1;
    }

    Display *injector = XOpenDisplay(nullptr);
    const unsigned keycode = XKeysymToKeycode(injector, XF86XK_AudioRaiseVolume);
    std::vector<double> milliseconds;
    for (int i = 0; i < pressCount; ++i) {
        arrivedAt = -1;
        const qint64 sentAt = clock.nsecsElapsed();
        XTestFakeKeyEvent(injector, keycode, True, CurrentTime);
        XTestFakeKeyEvent(injector, keycode, False, CurrentTime);
        XFlush(injector);
        if (!runUntil([&] { return arrivedAt >= 0; })) {
            std::printf("failed: press %d never reached the TV\n%s\n", i + 1, qPrintable(program.logText()));
            return 1;
        }
        milliseconds.push_back(double(arrivedAt - sentAt) / 1e6);
        settle(15);
    }
    XCloseDisplay(injector);
    program.terminate();

    std::sort(milliseconds.begin(), milliseconds.end());
    const auto at = [&](double fraction) { return milliseconds[size_t(fraction * double(milliseconds.size() - 1))]; };
    std::printf("key to TV (XTest press to SetVolume at the renderer) over %d presses: median %.2f ms, p99 %.2f ms\n",
                pressCount, at(0.5), at(0.99));
    std::fflush(stdout);

    // The key tap alone, measured by the key-tap benchmark on this X server.
    QProcess tap;
    tap.setProcessChannelMode(QProcess::ForwardedChannels);
    tap.start(QCoreApplication::applicationDirPath() + "/bench_KeyTapLatency", {});
    tap.waitForFinished(120000);
    return 0;
}
