#include "Platform/DisplayServer.h"
#include "Platform/KeyTap.h"
#include "support/WaylandCompositor.h"

#include <QGuiApplication>
#include <QtTest>

using namespace halvorane;

class TestKeyTapOnWayland : public QObject {
    Q_OBJECT

public:
    explicit TestKeyTapOnWayland(const test::WaylandCompositor &) {}

private slots:
    // No Wayland client can take the keys: the tap there follows the sound output.
    void theTapFollowsTheSoundOutput() {
        QVERIFY(DisplayServer::isWayland());
        QVERIFY(KeyTapBackend::system().followsSoundOutput());
    }
};

HALVORANE_TEST_MAIN_ON_WAYLAND(TestKeyTapOnWayland, halvorane::test::WaylandCompositor::Kind::sway)
#include "tst_KeyTapOnWayland.moc"
