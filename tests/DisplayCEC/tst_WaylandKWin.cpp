#include "DisplayCEC/InputQuiet.h"
#include "Platform/CompositorPower.h"
#include "Platform/IdleTime.h"
#include "Platform/WaylandConnection.h"
#include "Platform/WaylandIdleTime.h"
#include "support/Await.h"
#include "support/HeadlessCompositor.h"

#include <QGuiApplication>
#include <QtTest>

using namespace halvorane;

// The program on Qt's wayland platform under kwin_wayland with virtual outputs, where it starts:
// its idle protocols and its display power protocol.
class TestWaylandKWin : public QObject {
    Q_OBJECT
    test::HeadlessCompositor &kwin;
    QString problem;

public:
    TestWaylandKWin(test::HeadlessCompositor &compositor, QString why) : kwin(compositor), problem(std::move(why)) {}

private slots:
    void initTestCase() {
        if (!problem.isEmpty())
            QSKIP(qPrintable(QStringLiteral("kwin_wayland --virtual does not start here: ") + problem));
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland"));
        QVERIFY(WaylandConnection::shared());
    }

    // KWin 5.27 has the standard idle protocol, which is taken before KDE's own.
    void idleCrossesItsThreshold() {
        WaylandConnection &wayland = *WaylandConnection::shared();
        qInfo("ext_idle_notifier_v1: %s, org_kde_kwin_idle: %s, org_kde_kwin_dpms_manager: %s",
              wayland.version("ext_idle_notifier_v1") ? "yes" : "no",
              wayland.version("org_kde_kwin_idle") ? "yes" : "no",
              wayland.version("org_kde_kwin_dpms_manager") ? "yes" : "no");
        const std::unique_ptr<IdleTime> idle = IdleTime::forWayland(QDBusConnection::sessionBus(), &wayland);
        QVERIFY(dynamic_cast<WaylandIdleTime *>(idle.get()));
        QVERIFY(test::await(InputQuiet(*idle).waitUntilQuiet(1.0, 10.0)));
    }

    void idleComesBackAfterAKey() {
        const std::unique_ptr<IdleTime> idle =
            IdleTime::forWayland(QDBusConnection::sessionBus(), WaylandConnection::shared());
        QVERIFY(test::await(InputQuiet(*idle).waitUntilQuiet(1.0, 10.0)));
        if (!kwin.type({"-s", "200", "-k", "a", "-s", "200", "-k", "a"}))
            QSKIP("kwin takes no keys from wtype (the virtual-keyboard protocol) here");
        QTRY_COMPARE(idle->idleSeconds(), 0.0);
    }

    void displayPower() {
        std::unique_ptr<CompositorPower> power = CompositorPower::kde(*WaylandConnection::shared());
        if (!power)
            QSKIP("kwin's virtual outputs offer no display power here");
        QFuture<QString> slept = power->setAsleep(true);
        QVERIFY(QTest::qWaitFor([&] { return slept.isFinished(); }, 10000));
        QCOMPARE(slept.result(), QStringLiteral("exit=0"));
        QCOMPARE(power->areAsleep(), std::optional<bool>(true));
    }
};

int main(int argc, char *argv[]) {
    test::HeadlessCompositor kwin;
    const QString problem = kwin.start(test::HeadlessCompositor::Kind::kwin);
    if (!problem.isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    TestWaylandKWin test(kwin, problem);
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_WaylandKWin.moc"
