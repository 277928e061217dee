// The panel on Qt's wayland platform under a headless mutter of the test's own: GNOME puts the
// program's windows where it puts any window, so the panel maps as a normal window.

#include "Platform/WindowPlacement.h"
#include "support/OpenTrayPanel.h"
#include "support/WaylandCompositor.h"

#include <QApplication>
#include <QPointer>
#include <QtTest>

using namespace halvorane;
using namespace halvorane::test;

class TestWaylandPanelsOnGNOME : public QObject {
    Q_OBJECT

public:
    explicit TestWaylandPanelsOnGNOME(const WaylandCompositor &) {}

private slots:
    void initTestCase() {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland"));
        QCOMPARE(WindowPlacement::system().means(), WindowPlacement::Means::desktopChooses);
    }

    // The panel maps as a normal window, where mutter puts it, and takes the keyboard.
    void thePanelMapsAsANormalWindow() {
        OpenTrayPanel tray;
        QVERIFY(tray.open());
        const QPointer<QWindow> panel = tray.item->panel().panel()->windowHandle();
        QTRY_VERIFY(panel->isExposed());
        QTRY_COMPARE(QGuiApplication::focusWindow(), panel.data());
        tray.item->closePanel();
        QTRY_VERIFY(!panel || !panel->isExposed());
    }
};

HALVORANE_TEST_MAIN_ON_WAYLAND_AS(QApplication, TestWaylandPanelsOnGNOME, WaylandCompositor::Kind::mutter)

#include "tst_WaylandPanelsOnGNOME.moc"
