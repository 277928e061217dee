// The program as a user starts it, from its bundle, with a UPnP TV chosen and the TV as the sound
// output: a volume-up key press on the X server reaches the TV as one SetVolume, and the volume
// indicator appears on the screen. It runs on an X server and a sound server of its own.

#include "Platform/UserDefaults.h"
#include "support/BundledProgram.h"
#include "support/FakeUPnPRenderer.h"
#include "support/PrivateSoundServer.h"
#include "support/PrivateXServer.h"
#include "support/TVRecord.h"

#include <QDir>
#include <QImage>
#include <QtTest>

#include <X11/XF86keysym.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

using namespace halvorane;
using namespace halvorane::test;

namespace {

// The X server's whole screen as an image.
QImage screenshot(Display *display) {
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes;
    XGetWindowAttributes(display, root, &attributes);
    XImage *image = XGetImage(display, root, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (!image)
        return {};
    QImage copy(attributes.width, attributes.height, QImage::Format_RGB32);
    for (int y = 0; y < attributes.height; ++y)
        for (int x = 0; x < attributes.width; ++x)
            copy.setPixel(x, y, QRgb(XGetPixel(image, x, y)));
    XDestroyImage(image);
    return copy;
}

} // namespace

class TestEndToEnd : public QObject {
    Q_OBJECT
    PrivateXServer m_x;
    PrivateSoundServer m_sound;

private slots:
    void initTestCase() {
        if (const QString why = m_x.start(); !why.isEmpty())
            QSKIP(qPrintable(why));
        // A sink that says it is a TV: the sound goes to the TV over HDMI.
        if (const QString why =
                m_sound.start("living_room_tv", "'device.description=LivingRoomTV device.form_factor=tv'");
            !why.isEmpty())
            QSKIP(qPrintable(why));
    }

    void aVolumeKeyReachesTheTVWithTheIndicator() {
        FakeUPnPRenderer renderer;
        renderer.setVolume(20);
        BundledProgram program;
        UserDefaults(program.configFolder() + "/Halvorane/Halvorane.conf")
            .setData("selectedTV", TVRecord(renderer).record().encoded());
        QProcessEnvironment env;
        env.insert("PULSE_SERVER", m_sound.address());
        QVERIFY(program.start(env));

        QTRY_VERIFY_WITH_TIMEOUT(program.logText().contains("[keys] Event tap started: listenOnly=false"), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(renderer.count("GetVolume") >= 1, 10000); // the status refresh at launch
        // The key goes to the TV only once the program has read the TV as the sound output.
        QTRY_VERIFY2_WITH_TIMEOUT(
            program.logText().contains("[audio] Audio output: LivingRoomTV transport=HDMI volumeControl=false\n"),
            qPrintable(program.logText()), 10000);

        Display *display = XOpenDisplay(m_x.display().toLatin1().constData());
        QVERIFY(display);
        const KeyCode key = XKeysymToKeycode(display, XF86XK_AudioRaiseVolume);
        QVERIFY(key != 0);
        XTestFakeKeyEvent(display, key, True, 0);
        XTestFakeKeyEvent(display, key, False, 0);
        XFlush(display);

        QTRY_COMPARE_WITH_TIMEOUT(renderer.count("SetVolume"), 1, 10000);
        const auto set = renderer.requests();
        const auto request =
            std::find_if(set.begin(), set.end(), [](const auto &r) { return r.action() == "SetVolume"; });
        QCOMPARE(request->argument("DesiredVolume"), std::optional<QString>("21"));
        QVERIFY(!program.logText().contains("Volume key left to"));

        // The indicator: centred at the bottom of the 1280 x 800 screen, 120 points up.
        const QRect indicator(640 - 170, 800 - 120 - 72, 340, 72);
        QImage shot;
        QTRY_VERIFY_WITH_TIMEOUT((shot = screenshot(display)).pixelColor(indicator.center()) != QColor(Qt::black),
                                 5000);
        QDir folder(QCoreApplication::applicationDirPath());
        folder.mkpath("artefacts");
        QVERIFY(shot.save(folder.filePath("artefacts/end-to-end-screen.png")));
        QVERIFY(shot.copy(indicator).save(folder.filePath("artefacts/end-to-end-volume-indicator.png")));
        // Inside the bezel: the screen's background colour of the light appearance.
        QCOMPARE(shot.pixelColor(indicator.left() + 12, indicator.center().y()), QColor(0xEE, 0xF2, 0xF8));
        XCloseDisplay(display);

        QCOMPARE(program.terminate(), 0);
        QVERIFY(program.logText().trimmed().endsWith("[app] Quit"));
    }
};

QTEST_GUILESS_MAIN(TestEndToEnd)
#include "tst_EndToEnd.moc"
