#include "DisplayCEC/DisplayEvents.h"
#include "DisplayCEC/DisplayPower.h"
#include "DisplayCEC/InputQuiet.h"
#include "Platform/CompositorPower.h"
#include "Platform/FrontApplication.h"
#include "Platform/IdleTime.h"
#include "Platform/WaylandConnection.h"
#include "Platform/WaylandDisplays.h"
#include "Platform/WaylandIdleTime.h"
#include "support/Await.h"
#include "support/FakeCECDevices.h"
#include "support/LogCapture.h"
#include "support/WaylandCompositor.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRasterWindow>
#include <QRegularExpression>
#include <QtTest>

using namespace halvorane;

namespace {

// Whether every output is off, as sway itself reports it ("dpms" of each output).
std::optional<bool> swayReportsAsleep(const test::WaylandCompositor &sway) {
    QString error;
    const QByteArray outputs = sway.swaymsg({"-t", "get_outputs"}, &error);
    if (!error.isEmpty())
        return std::nullopt;
    bool allOff = true;
    for (const QJsonValue &output : QJsonDocument::fromJson(outputs).array())
        allOff = allOff && !output.toObject().value("dpms").toBool();
    return allOff;
}

} // namespace

// The program on Qt's wayland platform under a headless sway of the test's own.
class TestWaylandSway : public QObject {
    Q_OBJECT
    test::WaylandCompositor &sway;
    test::LogCapture log;

public:
    explicit TestWaylandSway(test::WaylandCompositor &compositor) : sway(compositor) {}

private slots:
    void initTestCase() {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland"));
        QVERIFY(WaylandConnection::shared());
    }
    void init() { log.clear(); }

    // sway 1.7 has KDE's idle protocol: the idle time crosses the power actions' quiet time when
    // nothing is typed, and falls back once a key comes.
    void idleCrossesItsThresholdAndComesBackAfterAKey() {
        const std::unique_ptr<IdleTime> idle =
            IdleTime::forWayland(QDBusConnection::sessionBus(), WaylandConnection::shared());
        QVERIFY(dynamic_cast<WaylandIdleTime *>(idle.get()));
        QCOMPARE(idle->idleSeconds(), 0.0); // below the threshold it reads 0
        const InputQuiet quiet(*idle);
        QVERIFY(test::await(quiet.waitUntilQuiet(1.0, 10.0)));
        QVERIFY(log.messages("display").constLast().startsWith("Input quiet: idle="));
        QVERIFY(idle->idleSeconds() >= 1.0);
        QCOMPARE(sway.wtype({"-s", "200", "-k", "a", "-s", "200", "-k", "a"}), QString());
        QTRY_COMPARE(idle->idleSeconds(), 0.0);
        QTRY_VERIFY_WITH_TIMEOUT(idle->idleSeconds() >= 1.0, 10000);
    }

    // Sleep and wake through sway's IPC, with the display log's lines; the state read back is
    // sway's own (its headless outputs, on wlroots 0.15, cannot really be turned off).
    void outputPowerOffAndOnThroughTheIPC() {
        std::unique_ptr<CompositorPower> power = CompositorPower::sway();
        QVERIFY(power);
        WaylandDisplays displays(std::move(power));
        QCOMPARE(displays.powerControl(), Displays::PowerControl::available);
        QCOMPARE(displays.isPowerSavingEnabled(), std::nullopt);
        test::FakeCECDevices cec;
        DisplayPower displayPower(displays, cec, DisplayTools{"/nonexistent/xset", "/nonexistent/cec-ctl"});
        QCOMPARE(test::await(displayPower.sleepDisplay()), QStringLiteral("exit=0"));
        QCOMPARE(displays.areAsleep(), swayReportsAsleep(sway));
        QCOMPARE(test::await(displayPower.wakeDisplay()), QStringLiteral("exit=0"));
        QCOMPARE(displays.areAsleep(), std::optional<bool>(false));
        QCOMPARE(swayReportsAsleep(sway), std::optional<bool>(false));
        QCOMPARE(log.messages("display"), (QStringList{"Sleep display: exit=0", "Wake display: exit=0"}));
    }

    // A display that sway creates is logged as added, under its own id. (sway 1.7 cannot take a
    // headless output away again: its wlroots cannot disable one.)
    void aDisplayAppears() {
        WaylandDisplays displays(nullptr);
        QCOMPARE(DisplayEvents::registerCallback(displays), 0);
        QString error;
        sway.swaymsg({"create_output"}, &error);
        QCOMPARE(error, QString());
        QTRY_COMPARE(log.messages("display").size(), 1);
        const QRegularExpressionMatch added =
            QRegularExpression("^Display reconfiguration: id=(\\d+) flags=add$").match(log.messages("display")[0]);
        QVERIFY2(added.hasMatch(), qPrintable(log.messages("display")[0]));
        QVERIFY(added.captured(1) != "0");
    }

    // Without a display power interface the power actions get the missing-support text.
    void noPowerInterface() {
        WaylandDisplays displays(nullptr);
        test::FakeCECDevices cec;
        DisplayPower displayPower(displays, cec, DisplayTools{"/nonexistent/xset", "/nonexistent/cec-ctl"});
        const QString text = test::await(displayPower.sleepDisplay());
        QVERIFY2(text.startsWith("exit=1 stderr=This Wayland desktop lets no program put the displays to sleep"),
                 qPrintable(text));
    }

    // The focused window's app_id names the program in front.
    void theFrontApplicationIsTheFocusedWindow() {
        QCOMPARE(FrontApplication::system().isKnown(), true);
        QCOMPARE(FrontApplication::system().identifier(), std::nullopt); // an empty workspace has the focus
        QGuiApplication::setDesktopFileName("app.halvorane.FrontTest");
        QRasterWindow window;
        window.resize(200, 100);
        window.show();
        QTRY_COMPARE(FrontApplication::system().identifier(), std::optional<QString>("app.halvorane.FrontTest"));
    }
};

HALVORANE_TEST_MAIN_ON_WAYLAND(TestWaylandSway, test::WaylandCompositor::Kind::sway)

#include "tst_WaylandSway.moc"
