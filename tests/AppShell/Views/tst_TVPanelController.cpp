// The drop-down panel: where it goes (a table of icons and screens), and its states on real
// windows of the session's X server with synthetic events: attached, closed by losing the
// keyboard (not to the icon) or by Esc, detached by a drag that follows the pointer, a second drag
// after the button went up, growing in place, refreshing when the detached panel is focused, and
// as a window closed by the application's quit.

#include "AppShell/Views/Kit/WindowPresentation.h"
#include "AppShell/Views/Panel/TVPanelController.h"
#include "support/PrivateXServer.h"
#include "support/RecordingWindowPlacement.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QtTest>

using namespace halvorane;

// addColumn and QFETCH look up a cell's type through Qt's metatype system, so a row must hold
// exactly this optional type; a bare QRect in that column would not match.
Q_DECLARE_METATYPE(std::optional<QRect>)

namespace {

// A content of 200 x 150 whose height follows its one child.
class Content : public QWidget {
public:
    // The zero margins make the content exactly as big as block, so a test that resizes block
    // changes the content's size hint, and the panel has to follow it.
    Content() : block(new QWidget(this)) {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        block->setFixedSize(200, 150);
        layout->addWidget(block);
    }
    QWidget *block;
};

// A panel under test together with what its callbacks report. The counters are declared before
// panel, so they outlive it and a callback during its destruction still has somewhere to write.
struct Fixture {
    int made = 0;
    QList<bool> detachChanges;
    int focusRefreshes = 0;
    TVPanelController panel{[this] {
        ++made;
        return new Content;
    }};
    // Its middle is x = 1000 + 11 = 1011 and its lower edge y = 1 + 24 = 25. A content 200 wide
    // therefore belongs at x = 1011 - 100 = 911 and, 5 below the icon, at y = 30: the (911, 30)
    // that the tests expect.
    const QRect icon{1000, 1, 22, 24};

    Fixture() {
        panel.onDetachChange = [this](bool detached) { detachChanges << detached; };
        panel.onFocusWhileDetached = [this] { ++focusRefreshes; };
        QCursor::setPos(200, 600); // away from the icon
    }
    // Also runs after tests that closed the panel themselves or never showed it, so closePanel has
    // to accept both.
    ~Fixture() { panel.closePanel(); }
    // Waits for activation because a panel can only lose the keyboard, or take keys as the active
    // window, once the X server has made it active; showPanel alone does not wait for that.
    bool showAndWait() {
        panel.showPanel(icon);
        return QTest::qWaitForWindowActive(panel.panel());
    }
    // Sends the event straight to the content, with the same point in global and local
    // coordinates. The real pointer does not move, so QCursor::pos() still gives the place set
    // before.
    void moveMouse(const QPoint &global, Qt::MouseButtons buttons = Qt::LeftButton) {
        QMouseEvent move(QEvent::MouseMove, panel.content()->mapFromGlobal(QPointF(global)), QPointF(global),
                         Qt::NoButton, buttons, {});
        QApplication::sendEvent(panel.content(), &move);
    }
    void release(const QPoint &global) {
        QMouseEvent up(QEvent::MouseButtonRelease, panel.content()->mapFromGlobal(QPointF(global)), QPointF(global),
                       Qt::LeftButton, Qt::NoButton, {});
        QApplication::sendEvent(panel.content(), &up);
    }
    // A whole drag: grab at from, one move, release. beginPanelDrag takes no point, so the real
    // pointer has to be at from before the call, and the wait covers the time the X server needs
    // to move it.
    void drag(const QPoint &from, const QPoint &by) {
        QCursor::setPos(from);
        QTRY_COMPARE(QCursor::pos(), from);
        panel.beginPanelDrag();
        moveMouse(from + by);
        release(from + by);
    }
};

} // namespace

class TestTVPanelController : public QObject {
    Q_OBJECT

private slots:
    // The content's left edge is the icon's middle less half the content's width, kept 8 inside
    // the available area; its top is 5 below the icon. For the first row that is 600 + 11 - 170 =
    // 441 and 0 + 24 + 5 = 29.
    void thePanelsPlace_data() {
        QTest::addColumn<QRect>("icon");
        QTest::addColumn<QSize>("content");
        QTest::addColumn<std::optional<QRect>>("available");
        QTest::addColumn<QPoint>("topLeft");
        const QRect screen(0, 0, 1280, 800);
        QTest::newRow("centred, 5 below")
            << QRect(600, 0, 22, 24) << QSize(340, 300) << std::optional(screen) << QPoint(441, 29);
        // Centred it would start at 1257 + 11 - 170 = 1098, but the right margin allows 1280 - 340
        // - 8 = 932 at most.
        QTest::newRow("near the right end")
            << QRect(1257, 1, 22, 30) << QSize(340, 300) << std::optional(screen) << QPoint(932, 36);
        QTest::newRow("near the left end")
            << QRect(2, 0, 22, 24) << QSize(340, 300) << std::optional(screen) << QPoint(8, 29);
        QTest::newRow("exactly at the left inset")
            << QRect(170, 0, 16, 24) << QSize(340, 300) << std::optional(screen) << QPoint(8, 29);
        // The two limits contradict each other here: the left one asks for 8, the right one for
        // 1280 - 1270 - 8 = 2.
        QTest::newRow("wider than the screen: the right margin wins")
            << QRect(600, 0, 22, 24) << QSize(1270, 300) << std::optional(screen) << QPoint(2, 29);
        QTest::newRow("no screen: unclamped")
            << QRect(-500, 0, 22, 24) << QSize(340, 300) << std::optional<QRect>() << QPoint(-659, 29);
        // Below the icon there is no room, so the content ends 5 above it: 776 - 5 - 300 = 471.
        QTest::newRow("a tray at the bottom opens upwards")
            << QRect(1200, 776, 22, 24) << QSize(340, 300) << std::optional(screen) << QPoint(932, 471);
        // The limits count from the screen's own edges, not from 0: 1280 + 1280 - 340 - 8 = 2212.
        QTest::newRow("a second screen") << QRect(2540, 0, 22, 24) << QSize(340, 300)
                                         << std::optional(QRect(1280, 0, 1280, 800)) << QPoint(2212, 29);
    }
    void thePanelsPlace() {
        QFETCH(QRect, icon);
        QFETCH(QSize, content);
        QFETCH(std::optional<QRect>, available);
        QFETCH(QPoint, topLeft);
        QCOMPARE(TVPanelController::panelPosition(icon, content, available), topLeft);
    }

    // A desktop that places windows itself and a tray that gives no place for the icon: the
    // desktop is asked for the screen's top right (the frame's corner, the shadow's margin out),
    // again when the content grows, and not while a detached panel is where the user moved it.
    void withoutAnIconTheDesktopIsAskedForTheTopRight() {
        test::RecordingWindowPlacement placement;
        TVPanelController panel([] { return new Content; }, placement);
        panel.showPanel(std::nullopt);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // The distance from the window's left edge to the content's, which is the shadow's margin;
        // the same width is expected at the top.
        const int margin = panel.contentGeometry().x() - panel.panel()->x();
        // QRect::right() is the last column inside, hence the + 1. The height does not enter,
        // which is why the same corner is expected after the content has grown.
        const QPoint corner(screen.right() + 1 - 8 - 200 - margin, screen.top() + 5 - margin);
        using Request = test::RecordingWindowPlacement::Request;
        QVERIFY(!placement.requests.isEmpty());
        QCOMPARE(placement.requests.last(),
                 (Request{QStringLiteral("Halvorane panel"), corner, WindowPlacement::Role::panel}));
        QCOMPARE(panel.panel()->pos(), corner);
        placement.requests.clear();
        static_cast<Content *>(panel.content())->block->setFixedSize(200, 220);
        QTRY_COMPARE(panel.contentGeometry().height(), 220);
        QVERIFY(!placement.requests.isEmpty());
        QCOMPARE(placement.requests.last().topLeft, corner);
        panel.beginPanelDrag();
        QVERIFY(panel.isDetached());
        // Emptied after the detaching, so that only requests caused by the shrinking content are
        // counted.
        placement.requests.clear();
        static_cast<Content *>(panel.content())->block->setFixedSize(200, 150);
        QTRY_COMPARE(panel.contentGeometry().height(), 150);
        QCOMPARE(placement.requests.size(), 0);
        panel.closePanel();
    }

    void thePanelsCorner() {
        // The right edge less 8 and the content's width, and 5 below the top: 1280 - 8 - 340 =
        // 932. On the second screen 1280 + 1920 - 8 - 340 = 2852 and 32 + 5 = 37.
        QCOMPARE(TVPanelController::cornerPosition(QSize(340, 300), QRect(0, 0, 1280, 800)), QPoint(932, 5));
        QCOMPARE(TVPanelController::cornerPosition(QSize(340, 300), QRect(1280, 32, 1920, 1048)), QPoint(2852, 37));
    }

    void opensAttachedUnderTheIconWithANewContent() {
        Fixture f;
        QVERIFY(f.showAndWait());
        QVERIFY(f.panel.isVisible());
        QVERIFY(!f.panel.isDetached());
        QVERIFY(f.panel.watchesOutsideClicks());
        QCOMPARE(windowLevel(f.panel.panel()), WindowLevel::statusBar);
        QCOMPARE(f.panel.contentGeometry().size(), QSize(200, 150));
        QTRY_COMPARE(f.panel.contentGeometry().topLeft(), QPoint(911, 30));
        QWidget *first = f.panel.content();
        f.panel.closePanel();
        QVERIFY(f.showAndWait());
        QVERIFY(f.panel.content() != first);
        QCOMPARE(f.made, 2);
    }

    void losingTheKeyboardClosesItUnlessToTheIcon() {
        Fixture f;
        QVERIFY(f.showAndWait());
        QCursor::setPos(f.icon.center()); // the user is clicking the icon
        QTRY_COMPARE(QCursor::pos(), f.icon.center());
        // Called by hand, with no window really losing the keyboard, to test the pointer's place
        // alone.
        f.panel.windowDidResignKey();
        QVERIFY(f.panel.isVisible());
        QCursor::setPos(200, 600);
        QTRY_COMPARE(QCursor::pos(), QPoint(200, 600));
        QWidget other;
        other.setGeometry(100, 500, 200, 200);
        other.show();
        other.activateWindow();
        QTRY_VERIFY(!f.panel.isVisible());
        QVERIFY(!f.panel.watchesOutsideClicks());
        // Closing an attached panel is no change of its detached state, so nothing is reported.
        QVERIFY(f.detachChanges.isEmpty());
    }

    void cancelKeysCloseItInBothStates_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Esc") << int(Qt::Key_Escape) << int(Qt::NoModifier);
        QTest::newRow("Ctrl+.") << int(Qt::Key_Period) << int(Qt::ControlModifier);
    }
    void cancelKeysCloseItInBothStates() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        Fixture f;
        QVERIFY(f.showAndWait());
        QTest::keyClick(f.panel.panel(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QVERIFY(!f.panel.isVisible());
        QVERIFY(f.showAndWait());
        f.drag(f.panel.contentGeometry().center(), QPoint(-300, 200));
        QVERIFY(f.panel.isDetached());
        QTest::keyClick(f.panel.panel(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QVERIFY(!f.panel.isVisible());
        // The first close, while attached, adds nothing; the drag adds true and the second close
        // false.
        QCOMPARE(f.detachChanges, (QList<bool>{true, false}));
        QVERIFY(f.showAndWait()); // attached again, under the icon
        QVERIFY(!f.panel.isDetached());
        QTRY_COMPARE(f.panel.contentGeometry().topLeft(), QPoint(911, 30));
    }

    void aDragDetachesItAndASecondDragContinues() {
        Fixture f;
        QVERIFY(f.showAndWait());
        QTRY_COMPARE(f.panel.contentGeometry().topLeft(), QPoint(911, 30));
        // The grab point is (911 + 30, 30 + 20) = (941, 50). Moved by (-400, 250) the pointer is
        // at (541, 300), and taking off the same (30, 20) gives the panel's new corner, (511,
        // 280).
        const QPoint grab = f.panel.contentGeometry().topLeft() + QPoint(30, 20);
        QCursor::setPos(grab);
        QTRY_COMPARE(QCursor::pos(), grab);
        f.panel.beginPanelDrag();
        QVERIFY(f.panel.isDetached());
        QVERIFY(f.panel.isDragging());
        QVERIFY(!f.panel.watchesOutsideClicks());
        QCOMPARE(windowLevel(f.panel.panel()), WindowLevel::floating);
        QCOMPARE(f.detachChanges, QList<bool>{true});
        f.panel.beginPanelDrag(); // further calls of the same drag do nothing more
        f.moveMouse(grab + QPoint(-400, 250));
        QCOMPARE(f.panel.detachedTopLeft(), QPoint(511, 280)); // the grab point stays under the pointer
        QTRY_COMPARE(f.panel.contentGeometry().topLeft(), QPoint(511, 280));
        f.release(grab + QPoint(-400, 250));
        QVERIFY(!f.panel.isDragging());
        f.moveMouse(grab + QPoint(-100, 0), Qt::NoButton); // after the drag the panel stays
        QCOMPARE(f.panel.detachedTopLeft(), QPoint(511, 280));
        // The second drag starts where the panel is.
        f.drag(QPoint(531, 300), QPoint(50, 40));
        // (531, 300) lies 20 right of and 20 below the corner (511, 280), so a move by (50, 40)
        // brings the corner to (561, 320). The panel was detached already, so no second true is
        // reported.
        QTRY_COMPARE(f.panel.contentGeometry().topLeft(), QPoint(561, 320));
        QCOMPARE(f.detachChanges, QList<bool>{true});
        QVERIFY(f.panel.isVisible());
    }

    void aDetachedPanelStaysOpenAndRefreshesWhenFocused() {
        Fixture f;
        QVERIFY(f.showAndWait());
        f.drag(f.panel.contentGeometry().center(), QPoint(-300, 200));
        QWidget other;
        other.setGeometry(100, 500, 200, 200);
        other.show();
        // Takes the keyboard away first, so that activating the panel afterwards is a real gain of
        // focus.
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QVERIFY(f.panel.isVisible());
        f.panel.panel()->activateWindow();
        QTRY_COMPARE(f.focusRefreshes, 1);
    }

    void growingKeepsTheTopLeftWhileDetachedAndRecentresWhileAttached() {
        Fixture f;
        QVERIFY(f.showAndWait());
        auto *content = static_cast<Content *>(f.panel.content());
        content->block->setFixedSize(260, 150);
        QTRY_COMPARE(f.panel.contentGeometry().size(), QSize(260, 150));
        // The icon's middle less half of the new width: 1011 - 130 = 881.
        QTRY_COMPARE(f.panel.contentGeometry().topLeft(), QPoint(881, 30)); // centred again
        f.drag(f.panel.contentGeometry().center(), QPoint(-200, 300));
        const QPoint topLeft = f.panel.detachedTopLeft();
        content->block->setFixedSize(260, 240);
        QTRY_COMPARE(f.panel.contentGeometry().size(), QSize(260, 240));
        QTRY_COMPARE(f.panel.contentGeometry().topLeft(), topLeft); // grows downwards
    }

    // Without a tray it is a window: closing it, as the application does with its windows when it
    // quits, closes it as the panel closes, and lets the quit go ahead with other windows open.
    void asAWindowItLetsTheApplicationQuit() {
        Fixture f;
        f.panel.showWindow("Halvorane");
        QVERIFY(QTest::qWaitForWindowExposed(f.panel.panel()));
        QVERIFY(f.panel.panel()->close());
        QVERIFY(!f.panel.isVisible());
        // showWindow counts as detaching although nothing was dragged, and closing the window ends
        // that state as closePanel does.
        QCOMPARE(f.detachChanges, (QList<bool>{true, false}));

        f.panel.showWindow("Halvorane");
        QWidget other;
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(f.panel.panel()));
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        // QApplication answers a Quit event by asking its windows to close and ignores the event
        // if one refuses, so an accepted event means that the panel did not hold up the quit.
        QEvent quit(QEvent::Quit);
        QCoreApplication::sendEvent(qApp, &quit);
        QVERIFY(quit.isAccepted());
        QVERIFY(!f.panel.isVisible());
        QVERIFY(!other.isVisible());
    }

    void noDragUnlessShown() {
        Fixture f;
        f.panel.beginPanelDrag();
        QVERIFY(!f.panel.isDetached());
        QVERIFY(!f.panel.isDragging());
    }
};

HALVORANE_TEST_MAIN_ON_PRIVATE_X_SERVER(TestTVPanelController)
#include "tst_TVPanelController.moc"
