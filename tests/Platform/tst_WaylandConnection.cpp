// The program's view of Qt's own Wayland connection, on a headless sway of the test's own with Qt's
// wayland platform: the globals sway 1.7 announces (and one it does not), a bound global whose
// events arrive through Qt's own reading of the connection, a window's surface once it is shown, and
// keys sent with wtype reaching a focused window.

#include "Platform/DisplayServer.h"
#include "Platform/WaylandConnection.h"
#include "support/WaylandCompositor.h"

#include <QGuiApplication>
#include <QRasterWindow>
#include <QWindow>
#include <QtTest>

#include <wayland-client.h>

using namespace halvorane;
using namespace halvorane::test;

namespace {

// What a bound seat told: its name arrives as an event on Qt's queue.
struct SeatEvents {
    QByteArray name;
    static void capabilities(void *, wl_seat *, uint32_t) {}
    static void seatName(void *data, wl_seat *, const char *name) { static_cast<SeatEvents *>(data)->name = name; }
    static constexpr wl_seat_listener listener{capabilities, seatName};
};

// A window that records the keys it is given; it draws, since sway maps a surface only once it has
// content.
class KeyWindow : public QRasterWindow {
public:
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent *event) override { keys.append(event->key()); }
};

// An interface sway 1.7 does not announce (it came with sway 1.8); only its name is looked at.
constexpr wl_interface idleNotifier{"ext_idle_notifier_v1", 1, 0, nullptr, 0, nullptr};

} // namespace

class TestWaylandConnection : public QObject {
    Q_OBJECT
    const WaylandCompositor &m_compositor;

public:
    explicit TestWaylandConnection(const WaylandCompositor &compositor) : m_compositor(compositor) {}

private slots:
    void qtRunsOnWayland() {
        QCOMPARE(QGuiApplication::platformName(), "wayland");
        QVERIFY(DisplayServer::isWayland());
        QVERIFY(WaylandConnection::shared());
        QVERIFY(WaylandConnection::shared()->display());
    }

    void theGlobalsSwayAnnounces_data() {
        QTest::addColumn<QByteArray>("interface");
        QTest::addColumn<bool>("announced");
        for (const char *name : {"wl_compositor", "wl_seat", "xdg_wm_base", "org_kde_kwin_idle",
                                 "zwp_keyboard_shortcuts_inhibit_manager_v1", "xdg_activation_v1",
                                 "zwlr_output_power_manager_v1", "zwp_virtual_keyboard_manager_v1"})
            QTest::newRow(name) << QByteArray(name) << true;
        QTest::newRow("ext_idle_notifier_v1 (sway 1.8)") << QByteArray("ext_idle_notifier_v1") << false;
        QTest::newRow("org_kde_plasma_shell (KDE)") << QByteArray("org_kde_plasma_shell") << false;
        QTest::newRow("org_kde_kwin_dpms_manager (KDE)") << QByteArray("org_kde_kwin_dpms_manager") << false;
    }
    void theGlobalsSwayAnnounces() {
        QFETCH(QByteArray, interface);
        QFETCH(bool, announced);
        const std::optional<uint32_t> version = WaylandConnection::shared()->version(interface.constData());
        QCOMPARE(version.has_value(), announced);
        if (announced)
            QVERIFY(*version >= 1);
    }

    // Bound at the lower version, and its events are handled as Qt reads the connection.
    void aBoundGlobalsEventsArriveOnTheMainThread() {
        WaylandConnection *connection = WaylandConnection::shared();
        QVERIFY(*connection->version("wl_seat") >= 2);
        auto *seat = connection->bind<wl_seat>(&wl_seat_interface, 2);
        QVERIFY(seat);
        QCOMPARE(wl_proxy_get_version(reinterpret_cast<wl_proxy *>(seat)), 2u);
        SeatEvents events;
        wl_seat_add_listener(seat, &SeatEvents::listener, &events);
        connection->flush();
        QTRY_COMPARE(events.name, "seat0");
        wl_seat_destroy(seat);
    }

    void aGlobalThatIsNotAnnouncedIsNotBound() { QVERIFY(!WaylandConnection::shared()->bind(&idleNotifier, 1)); }

    void theProgramsOwnSeat() {
        wl_seat *seat = WaylandConnection::shared()->seat();
        QVERIFY(seat);
        QCOMPARE(WaylandConnection::shared()->seat(), seat);
    }

    void aWindowHasASurfaceOnceShown() {
        QWindow window;
        window.resize(200, 100);
        QVERIFY(!WaylandConnection::surfaceOf(&window));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        wl_surface *surface = WaylandConnection::surfaceOf(&window);
        QVERIFY(surface);
        QCOMPARE(wl_proxy_get_class(reinterpret_cast<wl_proxy *>(surface)), "wl_surface");
        QVERIFY(!WaylandConnection::surfaceOf(nullptr));
    }

    // The fixture's keys reach the focused window, the first one too.
    void keysSentWithWtypeReachTheFocusedWindow() {
        KeyWindow window;
        window.resize(200, 100);
        window.show();
        QTRY_VERIFY(window.isActive()); // sway gives a new window the keyboard
        const QString error = m_compositor.wtype({"-s", "100", "-k", "Return", "-d", "20", "-k", "Escape"});
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QTRY_COMPARE(window.keys, (QList<int>{Qt::Key_Return, Qt::Key_Escape}));
    }
};

HALVORANE_TEST_MAIN_ON_WAYLAND(TestWaylandConnection, WaylandCompositor::Kind::sway)
#include "tst_WaylandConnection.moc"
