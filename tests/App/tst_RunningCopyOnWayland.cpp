// The program as a user starts it in a sway session: Qt's wayland platform on a headless sway of
// the test's own, no X server, and a StatusNotifierItem tray host on a session bus of the test's
// own. Its set-up window maps on sway, its tray item registers, a second start reaches the running
// copy and quits, and `--action` has the running copy do a hot-key action.

#include "Platform/UserDefaults.h"
#include "support/BundledProgram.h"
#include "support/FakeStatusNotifierWatcher.h"
#include "support/TVRecord.h"
#include "support/WaylandCompositor.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace halvorane;
using namespace halvorane::test;

namespace {

// Whether sway shows a window of that title on its output.
bool isMapped(const WaylandCompositor &sway, const QString &title) {
    const QJsonDocument tree = QJsonDocument::fromJson(sway.swaymsg({"-t", "get_tree"}));
    QList<QJsonObject> nodes{tree.object()};
    while (!nodes.isEmpty()) {
        const QJsonObject node = nodes.takeLast();
        if (node.value("name").toString() == title && node.value("visible").toBool())
            return true;
        for (const char *children : {"nodes", "floating_nodes"})
            for (const QJsonValue &child : node.value(children).toArray())
                nodes.append(child.toObject());
    }
    return false;
}

} // namespace

class TestRunningCopyOnWayland : public QObject {
    Q_OBJECT
    WaylandCompositor m_sway;
    FakeStatusNotifierWatcher m_tray;

private slots:
    void initTestCase() {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("needs a session bus");
        const QString why = m_sway.start();
        QVERIFY2(why.isEmpty(), qPrintable(why)); // sway must run wherever the tests run
        QVERIFY(m_tray.registerOnBus());
    }

    void aSecondStartReachesTheRunningCopy() {
        BundledProgram first;
        QVERIFY(first.start(m_sway.environment()));
        QTRY_VERIFY_WITH_TIMEOUT(isMapped(m_sway, "Set Up Halvorane"), 15000);
        QTRY_COMPARE(m_tray.items().size(), 1);
        BundledProgram second(&first);
        QVERIFY(second.start(m_sway.environment()));
        QCOMPARE(second.waitForExit(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(first.logText().contains("[INFO] [app] Launch: the running copy was asked to come "
                                                          "forward\n"),
                                 10000);
        const QString log = first.logText();
        QCOMPARE(log.count("[app] Launch: Halvorane is already running in this session, this copy quits\n"), 1);
        QVERIFY(isMapped(m_sway, "Set Up Halvorane"));
        QCOMPARE(first.terminate(), 0);
    }

    // As a Wayland session starts it: no QT_QPA_PLATFORM and no X display; Qt takes its wayland
    // platform, and the start does not stop for want of X11.
    void aWaylandSessionNeedsNoX11Display() {
        QProcessEnvironment env = m_sway.environment();
        env.insert("QT_QPA_PLATFORM", QString());
        BundledProgram program;
        QVERIFY(program.start(env));
        QTRY_VERIFY2_WITH_TIMEOUT(isMapped(m_sway, "Set Up Halvorane"), qPrintable(program.logText()), 15000);
        QVERIFY(!program.logText().contains("needs an X11 display"));
        QCOMPARE(program.terminate(), 0);
    }

    void anActionReachesTheRunningCopy() {
        BundledProgram first;
        UserDefaults(first.configFolder() + "/Halvorane/Halvorane.conf")
            .setData("selectedTV", TVRecord(TVDriverKind::roku).host("127.0.0.1").record().encoded());
        QVERIFY(first.start(m_sway.environment()));
        QTRY_VERIFY_WITH_TIMEOUT(first.logText().contains("[app] Launch: Halvorane 1.0"), 15000);
        BundledProgram asking(&first);
        QVERIFY(asking.start(m_sway.environment(), {"--action", "remoteMode"}));
        QCOMPARE(asking.waitForExit(), 0);
        QTRY_VERIFY2_WITH_TIMEOUT(first.logText().contains("[INFO] [ui] Remote mode on: "), qPrintable(first.logText()),
                                  10000);
        const QString log = first.logText();
        QCOMPARE(log.count("[INFO] [keys] Hot key action from the command line: remoteMode\n"), 1);
        QVERIFY(!log.contains("already running"));
        QCOMPARE(first.terminate(), 0);
    }
};

QTEST_GUILESS_MAIN(TestRunningCopyOnWayland)
#include "tst_RunningCopyOnWayland.moc"
