#include "Platform/DisplayServer.h"
#include "Platform/KDEVolumeKeyTap.h"
#include "Platform/KeyTap.h"
#include "support/WaylandCompositor.h"

#include <QGuiApplication>
#include <QtTest>

using namespace halvorane;

class TestKeyTapOnKDE : public QObject {
    Q_OBJECT

public:
    explicit TestKeyTapOnKDE(const test::WaylandCompositor &) {}

private slots:
    // KDE's shortcut service hands a press back, so there the tap takes plasma-pa's keys instead of
    // following the sound output.
    void theTapTakesPlasmaPasShortcuts() {
        QVERIFY(DisplayServer::isWayland());
        KeyTapBackend &tap = KeyTapBackend::system();
        QVERIFY(dynamic_cast<KDEVolumeKeyTapBackend *>(&tap));
        QVERIFY(!tap.followsSoundOutput());
        QVERIFY(tap.isTrusted());
    }
};

HALVORANE_TEST_MAIN_ON_WAYLAND(TestKeyTapOnKDE, halvorane::test::WaylandCompositor::Kind::kwin)
#include "tst_KeyTapOnKDE.moc"
