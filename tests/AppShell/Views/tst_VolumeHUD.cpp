// The indicator on an X server of the test's own: the test paints the root window and plays the
// compositing manager.

#include "AppShell/Views/Indicator/VolumeHUD.h"
#include "AppShell/Views/Kit/TVBusyIndicator.h"
#include "AppShell/Views/Kit/TVLabel.h"
#include "AppShell/Views/Kit/TVPalette.h"
#include "AppShell/Views/Kit/TVTextStyle.h"
#include "AppShell/Views/Kit/WindowPresentation.h"
#include "Platform/Compositing.h"
#include "Platform/UserDefaults.h"
#include "TVKit/TVDrivers.h"
#include "TVKit/TVStore.h"
#include "support/Await.h"
#include "support/FakeUPnPRenderer.h"
#include "support/ImagePixels.h"
#include "support/PrivateXServer.h"
#include "support/RecordingWindowPlacement.h"
#include "support/TVRecord.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <X11/Xlib.h>

using namespace halvorane;
using State = VolumeHUDView::State;
using Kind = State::Kind;
using Content = VolumeHUDView::Content;

// Lets a test data column hold a State; the macro has to stand outside any namespace.
Q_DECLARE_METATYPE(State)

namespace {

// The refusal comes last here, though it is the first field of State, so that most rows can leave
// it out.
State state(Kind kind, std::optional<qint64> volume = {}, std::optional<bool> muted = {}, bool refused = false) {
    return State{refused, kind, volume, muted};
}

// The folder lies beside the test program and is made on first use; a file of the same name from
// an earlier run is overwritten.
QString artefact(const QString &name) {
    QDir folder(QCoreApplication::applicationDirPath());
    folder.mkpath("artefacts");
    return folder.filePath("artefacts/" + name + ".png");
}

// Serves both as an X pixel value and as a Qt colour, which needs a screen whose pixels are laid
// out as 0xRRGGBB. The alpha byte is 0, but QColor ignores it when built from a QRgb, so
// comparisons see an opaque grey.
constexpr QRgb desktopGrey = 0x8A9099; // the root window's colour behind the indicator

// A compositing manager on the test's X server: xcompmgr where it is installed, else a window
// of the test's that holds the manager's selection (it composites nothing).
class CompositingManager {
public:
    // The display is borrowed and has to stay open until the destructor has run. When xcompmgr
    // starts, m_window stays 0; when it is absent or fails to start, the window below stands in.
    explicit CompositingManager(Display *display) : m_display(display) {
        if (!QStandardPaths::findExecutable("xcompmgr").isEmpty()) {
            m_process.start("xcompmgr", {"-c"}); // with shadows
            if (m_process.waitForStarted())
                return;
        }
        m_window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        // By convention a compositing manager owns the selection _NET_WM_CM_S0 for screen 0, so
        // owning it is enough to be taken for one.
        XSetSelectionOwner(display, XInternAtom(display, "_NET_WM_CM_S0", False), m_window, CurrentTime);
        // Waits until the server has handled the requests, so that other connections see the new
        // owner.
        XSync(display, False);
    }
    ~CompositingManager() {
        if (m_window)
            XDestroyWindow(m_display, m_window); // the selection goes with its owner
        XSync(m_display, False);
        // Without a running xcompmgr both calls do nothing. Otherwise waiting for its end keeps it
        // from still owning the selection when the next row starts.
        m_process.terminate();
        m_process.waitForFinished();
    }
    bool isReal() const { return m_process.state() == QProcess::Running; }

private:
    Display *m_display;
    QProcess m_process;
    Window m_window = 0;
};

// Whether the widget, drawn now, shows a pixel of about that colour.
bool shows(QWidget *widget, const TVDynamicColor &color, Appearance appearance) {
    // grab() renders the widget itself and not the screen, so this also works for a window that
    // was never shown.
    return test::shows(widget->grab().toImage(), color.resolve(appearance));
}

} // namespace

// Tests the indicator from the inside out: the content chosen for a state, the place chosen among
// screens, the panel's window and timer, and last the pixels on the X server. The indicator gets
// its state from a function it calls, so a test changes what that function returns and then calls
// showHUD or stateChanged. One X connection, opened before the first test and closed after the
// last, serves the root window and the compositing manager.
class TestVolumeHUD : public QObject {
    Q_OBJECT
    Display *m_display = nullptr;

private slots:
    void initTestCase() {
        m_display = XOpenDisplay(nullptr);
        QVERIFY(m_display);
        const Window root = DefaultRootWindow(m_display);
        XSetWindowBackground(m_display, root, desktopGrey);
        // Setting a background does not repaint the window; clearing it does. Without this the
        // screenshots would not find the grey.
        XClearWindow(m_display, root);
        XSync(m_display, False);
    }
    void cleanupTestCase() { XCloseDisplay(m_display); }

    // A refusal wins over every kind it is combined with here. For a reachable TV a known volume
    // gives the bar; without one a message tells whether the TV is known to be muted or the
    // command was just sent.
    void contentFollowsTheStore_data() {
        QTest::addColumn<State>("input");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<bool>("amber");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        // The kind travels as an int, so its enum needs no registration as a data type.
        const int message = int(Content::Kind::message), bar = int(Content::Kind::bar),
                  progress = int(Content::Kind::progress);
        // An unknown mute state is drawn like an unmuted one.
        QTest::newRow("volume-mute-unknown")
            << state(Kind::reachable, 17) << "speaker.wave.2.fill" << false << bar << "17";
        QTest::newRow("volume-unmuted") << state(Kind::reachable, 30, false) << "speaker.wave.2.fill" << false << bar
                                        << "30";
        // MUTE replaces the number in the text only; the bar is still given the volume of 30 along
        // with its muted flag.
        QTest::newRow("volume-muted") << state(Kind::reachable, 30, true) << "speaker.slash.fill" << false << bar
                                      << "MUTE";
        QTest::newRow("sent") << state(Kind::reachable) << "speaker.wave.2.fill" << false << message
                              << "Sent to the TV";
        QTest::newRow("muted-no-volume") << state(Kind::reachable, {}, true) << "speaker.slash.fill" << false << message
                                         << "Muted";
        QTest::newRow("unreachable") << state(Kind::unreachable) << "exclamationmark.triangle.fill" << true << message
                                     << "TV not reachable";
        QTest::newRow("refused-outranks-reachable")
            << state(Kind::reachable, 40, false, true) << "exclamationmark.triangle.fill" << true << message
            << "The TV refused";
        QTest::newRow("refused-outranks-checking")
            << state(Kind::checking, {}, {}, true) << "exclamationmark.triangle.fill" << true << message
            << "The TV refused";
        QTest::newRow("checking") << state(Kind::checking) << "speaker.fill" << false << progress << "";
        QTest::newRow("not-configured") << state(Kind::notConfigured) << "speaker.fill" << false << progress << "";
    }
    void contentFollowsTheStore() {
        QFETCH(State, input);
        QFETCH(QString, symbol);
        QFETCH(bool, amber);
        QFETCH(int, kind);
        QFETCH(QString, text);
        const Content content = VolumeHUDView::content(input);
        QCOMPARE(content.symbol, symbol);
        QCOMPARE(content.symbolIsAmber, amber);
        QCOMPARE(int(content.kind), kind);
        // A bar keeps its text in levelText and the other kinds in message, which is empty while
        // progress is shown.
        QCOMPARE(content.kind == Content::Kind::bar ? content.levelText : content.message, text);
        if (content.kind == Content::Kind::bar) {
            QCOMPARE(content.barValue, double(*input.volume));
            // Comparing the optional with true makes an unknown mute state count as false instead
            // of failing.
            QCOMPARE(content.barMuted, input.muted == true);
        }
        // The drawn indicator, kept as a test artefact.
        VolumeHUDView view;
        view.setState(input);
        QCOMPARE(view.shownContent(), content);
        // One view is drawn twice, so a colour kept from the light pass would show in the dark
        // image. The row "sent" leaves volume-hud-sent-light.png and volume-hud-sent-dark.png.
        for (const char *appearance : {"light", "dark"}) {
            view.setProperty(TVPalette::appearanceProperty, appearance);
            QVERIFY(view.grab().save(artefact(QString("volume-hud-%1-%2").arg(QTest::currentDataTag(), appearance))));
        }
    }

    void placement_data() {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QStringList>("displayNames");
        QTest::addColumn<QPoint>("origin");
        // The panel is 340 by 72, centred, with its lower edge 120 above the bottom of the
        // screen's area. On the first screen that is 960 - 170 = 790 and 25 + 1055 - 192 = 888; on
        // the second 1920 + 1280 - 170 = 3030 and 720 - 192 = 528.
        const QPoint first(960 - 170, 25 + 1055 - 120 - 72), second(1920 + 1280 - 170, 720 - 120 - 72);
        QTest::newRow("named like the second screen") << "LG TV SSCR2" << QStringList{} << second;
        QTest::newRow("named like the first screen") << "DELL U2720Q" << QStringList{} << first;
        QTest::newRow("HDMI sound: the monitor's name from the ELD")
            << "Built-in Audio Digital Stereo (HDMI 2)" << QStringList{"LG TV SSCR2", "HDMI / DisplayPort 2"} << second;
        // Each display name is tried, not just the first, and neither case nor surrounding spaces
        // count.
        QTest::newRow("a later name, written otherwise")
            << "Built-in Audio Digital Stereo (HDMI 2)" << QStringList{"HDMI / DisplayPort 2", " lg tv sscr2 "}
            << second;
        QTest::newRow("the exact name comes first") << "DELL U2720Q" << QStringList{"LG TV SSCR2"} << first;
        // The third screen has an empty second name. If blanks matched it, the panel would land at
        // x = 4480 + 960 - 170 = 5270 instead of on the primary screen.
        QTest::newRow("no monitor name matches a blank") << "Speakers" << QStringList{"", " "} << first;
        QTest::newRow("no match: primary") << "Speakers" << QStringList{"Headphones"} << first;
    }
    void placement() {
        QFETCH(QString, device);
        QFETCH(QStringList, displayNames);
        QFETCH(QPoint, origin);
        const QList<VolumeHUD::Screen> screens{{"DELL U2720Q", "DELL U2720Q", QRect(0, 25, 1920, 1055)},
                                               {"LG TV SSCR2", "LG TV SSCR2", QRect(1920, 0, 2560, 720)},
                                               {"DP-2", "", QRect(4480, 0, 1920, 1080)}};
        // The last argument is the index of the primary screen, the fallback when neither the
        // device nor a display name matches.
        QCOMPARE(VolumeHUD::placement(device, displayNames, screens, 0), std::optional(origin));
    }

    void noScreensLeaveThePanelWhereItIs() {
        // With no screen to fall back on the result is empty, which differs from the valid origin
        // (0, 0).
        QCOMPARE(VolumeHUD::placement("LG TV", {"LG TV"}, {}, std::nullopt), std::nullopt);
    }

    // Where the desktop places windows itself, it is asked for the indicator's place each time
    // the indicator shows, as a window that never takes the keyboard.
    void theDesktopIsAskedForThePlace() {
        test::RecordingWindowPlacement placement;
        VolumeHUD hud([] { return state(Kind::reachable, 25, false); }, VolumeHUD::defaultHideDelay, placement);
        // The device matches no screen, so the place is worked out on the primary one. The second
        // show comes while the panel is still up and has to send a full request all the same.
        hud.showHUD("no such screen");
        hud.showHUD("no such screen");
        const QRect frame = QGuiApplication::primaryScreen()->availableGeometry();
        const QPoint origin(frame.x() + frame.width() / 2 - 170, frame.y() + frame.height() - 120 - 72);
        using Request = test::RecordingWindowPlacement::Request;
        const Request request{QStringLiteral("TV Volume"), origin, WindowPlacement::Role::indicator};
        QCOMPARE(placement.requests, (QList<Request>{request, request}));
    }

    void aShownPanelFloatsWithoutTakingInput() {
        VolumeHUD hud([] { return state(Kind::reachable, 25, false); });
        // The panel is made by the first show, so code that uses it earlier has to expect null.
        QVERIFY(!hud.panel());
        hud.showHUD("no such screen");
        QWidget *panel = hud.panel();
        QVERIFY(panel->isVisible());
        QCOMPARE(panel->size(), QSize(340, 72));
        QVERIFY(panel->windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(panel->windowFlags().testFlag(Qt::WindowTransparentForInput));
        QVERIFY(panel->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
        QVERIFY(panel->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QCOMPARE(windowLevel(panel), WindowLevel::statusBar);
        QVERIFY(!panel->isActiveWindow());
        const QRect frame = QGuiApplication::primaryScreen()->availableGeometry();
        // QRect's centre and bottom fall one pixel short of the sums used for placement: for 1920
        // by 1080 at the origin they are 959 and 1079, so adding 1 gives 790 and 888. The position
        // is polled because a window's move may take effect only later.
        QTRY_COMPARE(panel->pos(), QPoint(frame.center().x() + 1 - 170, frame.bottom() + 1 - 120 - 72));
        QVERIFY(hud.panel()->grab().save(artefact("volume-hud-on-screen")));
    }

    void theStoreChangingWhileShownIsFollowed() {
        State current = state(Kind::checking);
        // Captures the variable by reference, so the assignment below changes what the indicator
        // reads next.
        VolumeHUD hud([&] { return current; });
        hud.showHUD("");
        QCOMPARE(hud.view()->shownContent().kind, Content::Kind::progress);
        current = state(Kind::reachable, 12, false);
        // The indicator does not watch the variable; this call makes it read the state again and
        // swap the progress page for the bar.
        hud.stateChanged();
        QCOMPARE(hud.view()->shownContent().levelText, QString("12"));
    }

    void everyShowRestartsTheHideDelay() {
        VolumeHUD hud([] { return state(Kind::reachable, 25, false); }, std::chrono::milliseconds(600));
        hud.showHUD("");
        QCOMPARE(hud.hideTimer().interval(), 600);
        // A second show later restarts the whole delay.
        QTRY_VERIFY_WITH_TIMEOUT(hud.hideTimer().remainingTime() < 300, 2000);
        QVERIFY(hud.panel()->isVisible());
        QElapsedTimer sinceSecond;
        sinceSecond.start();
        hud.showHUD("");
        QVERIFY(hud.hideTimer().remainingTime() > 500);
        QTRY_VERIFY_WITH_TIMEOUT(!hud.panel()->isVisible(), 3000);
        // The 40 ms below the full 600 allow for a timer that fires slightly early.
        QVERIFY2(sinceSecond.elapsed() >= 560, qPrintable(QString::number(sinceSecond.elapsed())));
        // Hidden, not closed: the next show reuses the panel.
        QWidget *panel = hud.panel();
        hud.showHUD("");
        QCOMPARE(hud.panel(), panel);
        QVERIFY(panel->isVisible());
    }

    void aStoresIndicatorShowsWhatTheTVAnswered() {
        QTemporaryDir folder;
        UserDefaults defaults(folder.filePath("defaults.conf"));
        // Answers SetVolume with HTTP status 500 and a SOAP fault, which is how a UPnP device
        // turns down an action. The TV is thus reachable and yet refuses.
        test::FakeUPnPRenderer renderer;
        renderer.setStandingReply(
            "SetVolume", test::FakeUPnPRenderer::Reply{500, test::FakeUPnPRenderer::soapFault(501, "Action Failed")});
        TVStore store(defaults, makeVolumeControl, nullptr);
        store.selectTV(test::TVRecord(renderer));
        const auto hud = VolumeHUD::forStore(store);
        // The refusal has to have arrived before the indicator is shown, since the check below
        // reads the content right after showHUD.
        test::await(store.stepTVVolume(+1));
        QVERIFY(store.isRefused());
        hud->showHUD("");
        QCOMPARE(hud->view()->shownContent().message, QString("The TV refused"));
    }

    void theViewTakesItsColoursAsItPaints() {
        QWidget window; // the view follows the window it is in, whenever that changes
        auto *view = new VolumeHUDView(&window);
        view->setState(state(Kind::unreachable));
        // The same view goes from dark to light without a new state, so colours fixed at the first
        // painting would fail the second round.
        for (Appearance appearance : {Appearance::dark, Appearance::light}) {
            window.setProperty(TVPalette::appearanceProperty, appearance == Appearance::dark ? "dark" : "light");
            QVERIFY(shows(view, TVPalette::amber(), appearance));                        // the symbol
            QVERIFY(shows(view->findChild<TVLabel *>(), TVPalette::text(), appearance)); // the message
        }
    }

    void theBusyIndicatorIsDrawnInThePalette() {
        QWidget window;
        window.setProperty(TVPalette::appearanceProperty, "dark");
        auto *view = new VolumeHUDView(&window);
        view->setState(state(Kind::checking));
        auto *busy = view->findChild<TVBusyIndicator *>();
        QVERIFY(busy);
        // Before the window is shown the indicator must not run, although its page is already the
        // current one.
        QVERIFY(!busy->isTurning());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(busy->isVisible() && busy->isTurning());
        // Every pixel it draws is the text colour, more or less opaque.
        QImage image(busy->size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        // Leaving out the window background keeps untouched pixels transparent, so what remains is
        // what the indicator draws.
        busy->render(&image, {}, {}, QWidget::DrawChildren);
        const QColor text = TVPalette::text().resolve(Appearance::dark);
        int drawn = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // Nearly transparent pixels hold their colour too coarsely to compare; the others
                // may differ by 4 levels from rounding.
                if (pixel.alpha() < 96)
                    continue;
                ++drawn;
                QVERIFY2(qAbs(pixel.red() - text.red()) <= 4 && qAbs(pixel.blue() - text.blue()) <= 4,
                         qPrintable(pixel.name(QColor::HexArgb)));
            }
        // Without this an indicator that draws nothing would pass the loop.
        QVERIFY(drawn > 10);
        view->setState(state(Kind::reachable, 20, false));
        QVERIFY(!busy->isTurning()); // hidden with its page
    }

    void textSizesArePixelsNotTheDesktopsFontSize() {
        // The font belongs to the whole application, so it is put back at the end for the tests
        // that follow.
        const QFont saved = QApplication::font();
        QFont large = saved;
        large.setPointSize(30);
        QApplication::setFont(large);
        VolumeHUDView view;
        view.setState(state(Kind::reachable, 20, true));
        // Finds a label by the text it shows now, so each call has to follow the setState that
        // puts the text there.
        const auto label = [&view](const QString &text) {
            for (TVLabel *label : view.findChildren<TVLabel *>())
                if (label->text() == text)
                    return label;
            return static_cast<TVLabel *>(nullptr);
        };
        // pixelSize() is -1 for a font sized in points, so these checks also fail if a label takes
        // over the 30 point size.
        QCOMPARE(label("MUTE")->font().pixelSize(), pixelSize(TVTextStyle::callout));
        QCOMPARE(label("MUTE")->font().weight(), QFont::Bold);
        view.setState(state(Kind::reachable, 20, false));
        QCOMPARE(label("20")->font().pixelSize(), pixelSize(TVTextStyle::title3));
        view.setState(state(Kind::unreachable));
        QCOMPARE(label("TV not reachable")->font().pixelSize(), pixelSize(TVTextStyle::title3));
        QApplication::setFont(saved);
    }

    void theIndicatorOnTheScreen_data() {
        QTest::addColumn<bool>("composited");
        QTest::addColumn<QString>("appearance");
        QTest::newRow("light") << false << "light";
        QTest::newRow("dark") << false << "dark";
        QTest::newRow("light-composited") << true << "light";
        QTest::newRow("dark-composited") << true << "dark";
    }
    void theIndicatorOnTheScreen() {
        QFETCH(bool, composited);
        QFETCH(QString, appearance);
        std::unique_ptr<CompositingManager> manager;
        if (composited)
            manager = std::make_unique<CompositingManager>(m_display);
        // A manager starts and stops on its own time, so this waits for the new one to appear or
        // for the last row's to go. Showing the panel earlier could give it the wrong outline.
        QTRY_COMPARE(Compositing::isRunning(), composited);

        VolumeHUD hud([] { return state(Kind::reachable, 30, false); });
        hud.showHUD("");
        hud.panel()->setProperty(TVPalette::appearanceProperty, appearance);
        // The appearance is set after the first show, so a repaint is requested to draw the panel
        // in the new colours.
        hud.view()->update();
        QVERIFY(QTest::qWaitForWindowExposed(hud.panel()));
        // Cut to its rounded outline only where nothing composites it.
        QCOMPARE(hud.panel()->mask().isEmpty(), composited);
        const QRect panel = hud.panel()->geometry();
        const QColor screen = TVPalette::background().resolve(*TVPalette::bestMatch(appearance));
        QImage shot;
        // Takes the whole screen and looks 13 pixels in from the panel's left edge at half its
        // height, where the palette's background has to show. The polling below repeats this until
        // the panel is painted, and the last shot serves the checks that follow.
        const auto grabbed = [&] {
            shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            return shot.pixelColor(panel.left() + 9 + 4, panel.center().y()) == screen;
        };
        QTRY_VERIFY(grabbed());
        QVERIFY(shot.copy(panel.adjusted(-24, -24, 24, 24))
                    .save(artefact(QString("volume-hud-screen-") + QTest::currentDataTag())));
        // The corner shows the desktop, as plain or as composited as the rest of it.
        if (!composited || manager->isReal())
            QCOMPARE(shot.pixelColor(panel.topLeft()), shot.pixelColor(panel.topLeft() - QPoint(12, 12)));
        // The check above compares two spots with each other; this one ties them to the grey
        // painted in initTestCase, so both being wrong in the same way would not pass.
        if (!composited)
            QCOMPARE(shot.pixelColor(panel.topLeft()), QColor(desktopGrey));
        if (!composited) {
            // The outline is rounded: the very corner is cut away, and 16 pixels along the top
            // edge the panel has begun.
            QVERIFY(!hud.panel()->mask().contains(QPoint(0, 0)));
            QVERIFY(hud.panel()->mask().contains(QPoint(16, 0)));
        }
    }

    void theProductDelayIsOneAndAHalfSeconds() {
        // No delay is passed, so this reads the default; the timer has its interval before
        // anything is shown.
        VolumeHUD hud([] { return State{}; });
        QCOMPARE(hud.hideTimer().interval(), 1500);
    }
};

HALVORANE_TEST_MAIN_ON_PRIVATE_X_SERVER(TestVolumeHUD)
#include "tst_VolumeHUD.moc"
