// Sink step to TV: the volume-key router over each key tap, with a UPnP TV chosen and a TV sound
// sink as the default output, in this process. Wayland's sink follower: the time from a desktop-like
// volume step of the sink (a libpulse write on a connection of its own, as the desktop's volume
// control makes it) to the SetVolume request arriving at the fake renderer; beside it the X11 key
// tap's: from an XTest volume-up press to that request. 200 steps each, 15 ms apart, so that steps
// do not merge.

#include "Platform/KeyTap.h"
#include "Platform/PulseAudioConnection.h"
#include "Platform/SinkFollower.h"
#include "support/BundledProgram.h"
#include "support/FakeUPnPRenderer.h"
#include "support/LogCapture.h"
#include "support/PrivateSoundServer.h"
#include "support/PrivateXServer.h"
#include "support/RouteToRenderer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

#include <pulse/introspect.h>
#include <pulse/volume.h>

#include <X11/XF86keysym.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

using namespace halvorane;
using namespace halvorane::test;

namespace {

constexpr int stepCount = 200;

// Lets the program finish its reply handling before the next step.
void settle(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Median and 99th percentile of the samples (milliseconds) from `send` to the SetVolume request,
// or nothing when a step never reached the TV.
std::optional<std::pair<double, double>> measure(FakeUPnPRenderer &renderer, RouteToRenderer &route,
                                                 const std::function<void(int)> &send) {
    if (!runUntil([&] { return route.router.route() == VolumeKeyRoute::toTV; }, 10000))
        return std::nullopt;
    QElapsedTimer clock;
    clock.start();
    qint64 arrivedAt = -1;
    const auto connection =
        QObject::connect(&renderer, &FakeUPnPRenderer::requestReceived, [&](const FakeUPnPRenderer::Request &request) {
            if (request.action() == QLatin1String("SetVolume"))
                arrivedAt = clock.nsecsElapsed();
        });
    std::vector<double> milliseconds;
    for (int i = 0; i < stepCount; ++i) {
        arrivedAt = -1;
        const qint64 sentAt = clock.nsecsElapsed();
        send(i);
        if (!runUntil([&] { return arrivedAt >= 0; }) || !runUntil([&] { return !route.store.isWritingVolume(); }))
            return std::nullopt;
        milliseconds.push_back(double(arrivedAt - sentAt) / 1e6);
        settle(15);
    }
    QObject::disconnect(connection);
    std::sort(milliseconds.begin(), milliseconds.end());
    const auto at = [&](double fraction) { return milliseconds[size_t(fraction * double(milliseconds.size() - 1))]; };
    return std::pair{at(0.5), at(0.99)};
}

} // namespace

int main(int argc, char **argv) {
    PrivateXServer x;
    PrivateSoundServer sound;
    if (QString why = x.start();
        !why.isEmpty() || !(why = sound.start("tv", "'device.description=TV device.form_factor=tv'")).isEmpty()) {
        std::printf("skipped: %s\n", qPrintable(why));
        return 0;
    }
    qputenv("PULSE_SERVER", sound.address().toUtf8());
    QCoreApplication app(argc, argv);
    LogCapture log; // every key and step is logged; keep them out of the journal
    FakeUPnPRenderer renderer;
    renderer.setVolume(20);

    // The desktop's volume control: a connection of its own that sets the TV sink a step above the
    // parked level, where the follower puts it back after each step.
    pa_context *desktop = nullptr;
    PulseAudioConnection desktopConnection(
        "desktop", std::chrono::milliseconds(100), [&](pa_context *context) { desktop = context; },
        [&](bool, const QString &) { desktop = nullptr; });
    std::optional<std::pair<double, double>> follower;
    {
        SinkFollower backend;
        RouteToRenderer route(backend, renderer, std::chrono::milliseconds(100));
        if (!runUntil([&] { return desktop && backend.followed(); }, 10000)) {
            std::printf("failed: the sound server did not answer\n");
            return 1;
        }
        follower = measure(renderer, route, [&](int) {
            pa_cvolume step;
            pa_cvolume_set(&step, 2, SinkFollower::parkedVolume + PA_VOLUME_NORM / 20);
            if (pa_operation *operation = pa_context_set_sink_volume_by_name(desktop, "tv", &step, nullptr, nullptr))
                pa_operation_unref(operation);
        });
    }
    if (!follower) {
        std::printf("failed: a sink step never reached the TV\n");
        return 1;
    }

    std::optional<std::pair<double, double>> keyTap;
    {
        X11KeyTapBackend backend;
        RouteToRenderer route(backend, renderer, std::chrono::milliseconds(100));
        Display *injector = XOpenDisplay(nullptr);
        const unsigned keycode = XKeysymToKeycode(injector, XF86XK_AudioRaiseVolume);
        keyTap = measure(renderer, route, [&](int) {
            XTestFakeKeyEvent(injector, keycode, True, CurrentTime);
            XTestFakeKeyEvent(injector, keycode, False, CurrentTime);
            XFlush(injector);
        });
        XCloseDisplay(injector);
    }
    if (!keyTap) {
        std::printf("failed: a key press never reached the TV\n");
        return 1;
    }
    std::printf("volume step to TV (to SetVolume at the renderer) over %d steps:\n", stepCount);
    std::printf("  sink follower (libpulse sink step): median %.2f ms, p99 %.2f ms\n", follower->first,
                follower->second);
    std::printf("  X11 key tap (XTest press):          median %.2f ms, p99 %.2f ms\n", keyTap->first, keyTap->second);
    return 0;
}
