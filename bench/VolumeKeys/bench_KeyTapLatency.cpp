// Time from an XTest key press to the press reaching the media-key tap's handler, over 1,000
// presses of the volume-up key on the X display named by DISPLAY (run it inside the test session).

#include "Platform/KeyTap.h"
#include "VolumeKeys/MediaKeyTap.h"
#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include <X11/XF86keysym.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

using namespace halvorane;

namespace {

constexpr int pressCount = 1000;

// Runs the event loop until `done` holds or two seconds pass; answers whether it holds.
template <typename Condition>
bool runUntil(Condition done) {
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > 2000)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::printf("skipped: needs an X display\n");
        return 0;
    }
    test::LogCapture log; // the tap logs every key line; keep them out of the journal

    X11KeyTapBackend backend;
    MediaKeyTap tap(backend);
    QElapsedTimer clock;
    clock.start();
    qint64 pressedAt = -1;
    int releases = 0;
    tap.claim = [](MediaKey) { return true; };
    tap.onPress = [&](MediaKey, bool) { pressedAt = clock.nsecsElapsed(); };
    QObject::connect(&tap, &MediaKeyTap::eventsChanged, [&] {
        if (tap.events().last().endsWith(QLatin1String(" up consumed")))
            ++releases;
    });
    tap.startTap();
    if (!tap.isRunning()) {
        std::printf("failed: %s\n", qPrintable(tap.status()));
        return 1;
    }

    Display *injector = XOpenDisplay(nullptr);
    const unsigned keycode = XKeysymToKeycode(injector, XF86XK_AudioRaiseVolume);
    std::vector<double> microseconds;
    microseconds.reserve(pressCount);
    for (int i = 0; i < pressCount; ++i) {
        pressedAt = -1;
        const qint64 sentAt = clock.nsecsElapsed();
        XTestFakeKeyEvent(injector, keycode, True, CurrentTime);
        XFlush(injector);
        if (!runUntil([&] { return pressedAt >= 0; })) {
            std::printf("failed: press %d never reached the tap\n", i + 1);
            return 1;
        }
        microseconds.push_back(double(pressedAt - sentAt) / 1000.0);
        XTestFakeKeyEvent(injector, keycode, False, CurrentTime);
        XFlush(injector);
        runUntil([&] { return releases == i + 1; });
    }
    XCloseDisplay(injector);

    std::sort(microseconds.begin(), microseconds.end());
    const auto at = [&](double fraction) { return microseconds[size_t(fraction * double(microseconds.size() - 1))]; };
    std::printf("key tap latency over %d presses: median %.1f us, p99 %.1f us, max %.1f us\n", pressCount, at(0.5),
                at(0.99), microseconds.back());
    return 0;
}
