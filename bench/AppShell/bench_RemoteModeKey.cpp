// Remote mode key to TV, on an X server of its own: the time from an XTest press of the right
// arrow while remote mode's panel has the keyboard to the key arriving at a fake TV on loopback
// (the chosen Roku's driver writes each key to a TCP connection to it), over 200 presses; beside it
// the media-key tap's own latency and the time from a global hot key press to its action.

#include "AppShell/AppServices.h"
#include "AppShell/Views/Remote/RemoteModePanel.h"
#include "AppShell/Views/Remote/RemoteView.h"
#include "Platform/KeyTap.h"
#include "Platform/UserDefaults.h"
#include "VolumeKeys/MediaKeyTap.h"
#include "support/FakeAudioDevices.h"
#include "support/FakeCECDevices.h"
#include "support/FakeDisplays.h"
#include "support/FakeIdleTime.h"
#include "support/FakeScreenSaver.h"
#include "support/LogCapture.h"
#include "support/PrivateXServer.h"
#include "support/RecordingKeyTapBackend.h"
#include "support/RecordingNotices.h"
#include "support/RecordingVolumeIndicator.h"
#include "support/TVRecord.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include <X11/XF86keysym.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace halvorane;
using namespace halvorane::test;

namespace {

constexpr int pressCount = 200;

// A Roku whose driver writes each key as a line to a TCP connection: the TV at the other end.
class LoopbackRemote : public TVRemoteControl, public VolumeKeyControl {
public:
    explicit LoopbackRemote(quint16 port) {
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        m_socket.waitForConnected(2000);
    }
    QString host() const override { return QStringLiteral("127.0.0.1"); }
    QString tvID() const override { return QStringLiteral("roku:LOOPBACK"); }
    QCoro::Task<bool> sendRemoteKey(TVRemoteKey key) override {
        m_socket.write(key.description().toUtf8() + '\n');
        m_socket.flush();
        co_return false;
    }
    void closeRemote() override {}
    QCoro::Task<KeyVolumeState> keyVolumeState() override { co_return KeyVolumeState{}; }
    QCoro::Task<> stepVolume(bool) override { co_return; }
    QCoro::Task<> toggleMute() override { co_return; }
    void observeVolumeReports(ReportHandler) override {}
    QCoro::Task<> disconnect() override { co_return; }

private:
    QTcpSocket m_socket;
};

// Runs the event loop until `done` holds or two seconds pass; answers whether it holds.
bool runUntil(const std::function<bool()> &done) {
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > 2000)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

struct Injector {
    Display *display = XOpenDisplay(nullptr);
    ~Injector() { XCloseDisplay(display); }
    void key(KeySym keysym, bool press) {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, keysym), press, CurrentTime);
        XFlush(display);
    }
};

// Presses `keysym` (with `modifiers` held) `pressCount` times; `arrived` tells when the press has
// got where it goes, answering the time it got there. Prints the figures; false when one was lost.
bool measure(const char *what, Injector &injector, KeySym keysym, const QList<KeySym> &modifiers, QElapsedTimer &clock,
             const std::function<qint64()> &arrived) {
    std::vector<double> microseconds;
    for (int i = 0; i < pressCount; ++i) {
        for (KeySym modifier : modifiers)
            injector.key(modifier, true);
        const qint64 sentAt = clock.nsecsElapsed();
        injector.key(keysym, true);
        qint64 at = -1;
        if (!runUntil([&] { return (at = arrived()) >= 0; })) {
            std::printf("failed: %s press %d never arrived\n", what, i + 1);
            return false;
        }
        microseconds.push_back(double(at - sentAt) / 1000.0);
        injector.key(keysym, false);
        for (KeySym modifier : modifiers)
            injector.key(modifier, false);
        QCoreApplication::processEvents();
    }
    std::sort(microseconds.begin(), microseconds.end());
    const auto at = [&](double fraction) { return microseconds[size_t(fraction * double(microseconds.size() - 1))]; };
    std::printf("%s over %d presses: median %.1f us, p99 %.1f us, max %.1f us\n", what, pressCount, at(0.5), at(0.99),
                microseconds.back());
    return true;
}

} // namespace

int main(int argc, char **argv) {
    PrivateXServer x; // the benchmark takes the keyboard: never the user's display
    if (const QString why = x.start(); !why.isEmpty()) {
        std::printf("skipped: %s\n", qPrintable(why));
        return 0;
    }
    QApplication application(argc, argv);
    LogCapture log; // every key is logged; keep the lines out of the journal
    QElapsedTimer clock;
    clock.start();

    // The TV on loopback.
    QTcpServer tv;
    tv.listen(QHostAddress::LocalHost);
    qint64 keyArrivedAt = -1;
    QObject::connect(&tv, &QTcpServer::newConnection, [&] {
        QTcpSocket *socket = tv.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, [&, socket] {
            while (socket->canReadLine()) {
                socket->readLine();
                keyArrivedAt = clock.nsecsElapsed();
            }
        });
    });

    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath("defaults.conf"));
    RecordingKeyTapBackend volumeKeys;
    FakeAudioDevices audio;
    FakeCECDevices cec;
    cec.lookup.count = 1;
    FakeDisplays displays;
    FakeIdleTime idle;
    FakeScreenSaver screenSaver;
    RecordingNotices notices;
    AppServices::Dependencies dependencies{
        defaults, volumeKeys, audio, cec, displays, idle, Clock::continuous(), HotKeyRegistrar::system(), screenSaver};
    const quint16 port = tv.serverPort();
    dependencies.makeKeyControl = [port](const TVIdentity &) { return std::make_shared<LoopbackRemote>(port); };
    AppServices services(
        AppEnvironment{Edition::direct, false, "Halvorane", "app.halvorane.Halvorane", "1.0", "1", std::nullopt},
        notices, [](TVStore &) { return std::make_unique<RecordingVolumeIndicator>(); },
        RemoteModePanel::maker([](const RemoteViewFields &fields) { return new RemoteView(fields); }), dependencies);
    services.tvStore().selectTV(TVRecord(TVDriverKind::roku).host("127.0.0.1"));
    services.tvStore().keyRemote();

    Injector injector;
    bool ok = true;

    // Remote mode key to TV.
    services.remoteMode().enterRemoteMode();
    auto *panel = static_cast<RemoteModePanel *>(services.remoteMode().panel());
    if (!runUntil([&] { return panel->window()->isActiveWindow(); })) {
        std::printf("failed: remote mode's panel never got the keyboard\n");
        return 1;
    }
    ok = measure("remote mode key to TV", injector, XK_Right, {}, clock,
                 [&] { return std::exchange(keyArrivedAt, -1); }) &&
         ok;
    services.remoteMode().exitRemoteMode();

    // The key tap's own latency on the same server.
    X11KeyTapBackend backend;
    MediaKeyTap tap(backend);
    qint64 tappedAt = -1;
    tap.claim = [](MediaKey) { return true; };
    tap.onPress = [&](MediaKey, bool) { tappedAt = clock.nsecsElapsed(); };
    tap.startTap();
    ok = tap.isRunning() &&
         measure("key tap latency", injector, XF86XK_AudioRaiseVolume, {}, clock,
                 [&] { return std::exchange(tappedAt, -1); }) &&
         ok;
    tap.stopTap();

    // A global hot key press to its action.
    GlobalHotKeys &hotKeys = services.hotKeys();
    qint64 actionAt = -1;
    hotKeys.onAction = [&](GlobalHotKeys::Action) { actionAt = clock.nsecsElapsed(); };
    hotKeys.installHandler();
    ok = hotKeys.failed().isEmpty() &&
         measure("hot key to its action", injector, XK_m, {XK_Alt_L, XK_Super_L}, clock,
                 [&] { return std::exchange(actionAt, -1); }) &&
         ok;
    return ok ? 0 : 1;
}
