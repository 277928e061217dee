// The settings switch that takes the volume keys for good, on a headless sway with the desktop
// portal's fake on a session bus of the test's own: shown only where the portal has global
// shortcuts, and changing the setting through its owner.

#include "AppShell/Views/Kit/TVRowStyle.h"
#include "AppShell/Views/Settings/SettingsWindow.h"
#include "AppShell/VolumeKeyRouter.h"
#include "Platform/GlobalShortcutsPortal.h"
#include "support/DBusMock.h"
#include "support/FakeLoginItems.h"
#include "support/FakeServices.h"
#include "support/FakeTVDiscovery.h"
#include "support/LogCapture.h"
#include "support/WaylandCompositor.h"

#include <QApplication>
#include <QtTest>

using namespace halvorane;
using namespace halvorane::test;

class TestVolumeKeysForGoodSwitch : public QObject {
    Q_OBJECT
    LogCapture m_log;

public:
    explicit TestVolumeKeysForGoodSwitch(const WaylandCompositor &) {}

private slots:
    // The switch shows where the portal has global shortcuts, and changes the setting through its
    // owner.
    void theSwitchShowsWhereThePortalHasGlobalShortcuts_data() {
        QTest::addColumn<bool>("hasGlobalShortcuts");
        QTest::newRow("global shortcuts") << true;
        QTest::newRow("none") << false;
    }
    void theSwitchShowsWhereThePortalHasGlobalShortcuts() {
        QFETCH(bool, hasGlobalShortcuts);
        // The window asks the portal and waits: a process of its own.
        DBusMock portal(GlobalShortcutsPortal::service, GlobalShortcutsPortal::objectPath,
                        hasGlobalShortcuts ? GlobalShortcutsPortal::interface : "org.freedesktop.portal.Settings");
        const QString problem = portal.start();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QVERIFY(portal.addProperty("version", uint(1)));
        FakeServices services;
        FakeLoginItems loginItems;
        SettingsWindowController controller(
            *services, [] {},
            SettingsWindowController::Dependencies{[] { return std::make_unique<FakeTVDiscovery>(); }, &loginItems,
                                                   &services.notices});
        controller.show();
        TVToggleRow *row = controller.view()->forGoodSwitch();
        QCOMPARE(row->isVisibleTo(controller.view()), hasGlobalShortcuts);
        QVERIFY(!row->toggle()->isChecked());
        if (!hasGlobalShortcuts)
            return;
        m_log.clear();
        row->toggle()->click();
        QCOMPARE(services.defaults.boolean(VolumeKeyRouter::takesVolumeKeysForGoodKey), std::optional(true));
        QVERIFY(row->toggle()->isChecked());
        QVERIFY(m_log.messages("keys").contains("Volume keys taken for good: on"));
    }

    // The portal is asked once per window, not at each opening: a portal gone later changes nothing
    // until the program starts again, as the setting itself.
    void thePortalIsAskedOnce() {
        FakeServices services;
        FakeLoginItems loginItems;
        SettingsWindowController controller(
            *services, [] {},
            SettingsWindowController::Dependencies{[] { return std::make_unique<FakeTVDiscovery>(); }, &loginItems,
                                                   &services.notices});
        {
            DBusMock portal(GlobalShortcutsPortal::service, GlobalShortcutsPortal::objectPath,
                            GlobalShortcutsPortal::interface);
            const QString problem = portal.start();
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
            QVERIFY(portal.addProperty("version", uint(1)));
            controller.show();
            QVERIFY(controller.view()->forGoodSwitch()->isVisibleTo(controller.view()));
            controller.window()->hide();
        }
        controller.show();
        QVERIFY(controller.view()->forGoodSwitch()->isVisibleTo(controller.view()));
    }
};

HALVORANE_TEST_MAIN_ON_WAYLAND_AS(QApplication, TestVolumeKeysForGoodSwitch, WaylandCompositor::Kind::sway)
#include "tst_VolumeKeysForGoodSwitch.moc"
