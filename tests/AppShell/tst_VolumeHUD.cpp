/*
 * Tests the volume indicator in three layers: the mapping from a State to what the view displays,
 * the choice of a position among the screens, and the life of the panel window. The first two are
 * static functions fed from data tables. The panel tests give VolumeHUD a function that returns
 * the State, call showHUD and then inspect its panel, view and timer. Some tests also save a
 * picture of the result, and a failed save fails the test.
 */
#include "AppShell/TVPalette.h"
#include "AppShell/VolumeHUD.h"
#include "AppShell/WindowPresentation.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QtTest>

using namespace halvorane;
using State = VolumeHUDView::State;
using Kind = State::Kind;
using Content = VolumeHUDView::Content;

Q_DECLARE_METATYPE(State)

namespace {

// Takes the refusal last so that rows can leave it out, although the aggregate holds it first. An
// omitted volume or mute stays empty, meaning unknown, which is not the same as 0 or false.
State state(Kind kind, std::optional<qint64> volume = {}, std::optional<bool> muted = {}, bool refused = false) {
    return State{refused, kind, volume, muted};
}

QString artefact(const QString &name) {
    QDir folder(QCoreApplication::applicationDirPath());
    // Saving an image does not create missing folders, so the folder has to exist before the path
    // is used.
    folder.mkpath("artefacts");
    return folder.filePath("artefacts/" + name + ".png");
}

} // namespace

class TestVolumeHUD : public QObject {
    Q_OBJECT
private slots:
    void contentFollowsTheStore_data() {
        QTest::addColumn<State>("input");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<bool>("amber");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        const int message = int(Content::Kind::message), bar = int(Content::Kind::bar),
                  progress = int(Content::Kind::progress);
        // An unknown mute is displayed like an unmuted TV: a bar with the plain number.
        QTest::newRow("volume-mute-unknown")
            << state(Kind::reachable, 17) << "speaker.wave.2.fill" << false << bar << "17";
        QTest::newRow("volume-unmuted") << state(Kind::reachable, 30, false) << "speaker.wave.2.fill" << false << bar
                                        << "30";
        // Muting replaces only the text. The bar keeps its value of 30 and is marked as muted.
        QTest::newRow("volume-muted") << state(Kind::reachable, 30, true) << "speaker.slash.fill" << false << bar
                                      << "MUTE";
        QTest::newRow("sent") << state(Kind::reachable) << "speaker.wave.2.fill" << false << message
                              << "Sent to the TV";
        QTest::newRow("muted-no-volume") << state(Kind::reachable, {}, true) << "speaker.slash.fill" << false << message
                                         << "Muted";
        QTest::newRow("unreachable") << state(Kind::unreachable) << "exclamationmark.triangle.fill" << true << message
                                     << "TV not reachable";
        // The volume and mute are known here, so without the refusal this row would give a bar
        // reading 40.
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
        // A bar carries its text in levelText and the other kinds in message. The progress rows
        // therefore expect an empty message.
        QCOMPARE(content.kind == Content::Kind::bar ? content.levelText : content.message, text);
        if (content.kind == Content::Kind::bar) {
            // The kind has already matched the row, and the rows that expect a bar supply a
            // volume, so the optional has a value here.
            QCOMPARE(content.barValue, double(*input.volume));
            // An empty optional does not equal true, so an unknown mute expects an unmuted bar.
            QCOMPARE(content.barMuted, input.muted == true);
        }
        // The drawn indicator, kept as a test artefact.
        VolumeHUDView view;
        view.setProperty(TVPalette::appearanceProperty, "dark");
        view.setState(input);
        // The view has to display the same content as the static function computes, so the table
        // covers both.
        QCOMPARE(view.shownContent(), content);
        QVERIFY(view.grab().save(artefact(QString("volume-hud-") + QTest::currentDataTag())));
    }

    void placement_data() {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QStringList>("displayNames");
        QTest::addColumn<QPoint>("origin");
        // The 340 by 72 panel is centred across the screen's area and ends 120 above its bottom
        // edge. The first origin is 790, 888 and the second is 3030, 528.
        const QPoint first(960 - 170, 25 + 1055 - 120 - 72), second(1920 + 1280 - 170, 720 - 120 - 72);
        QTest::newRow("named like the second screen") << "LG TV SSCR2" << QStringList{} << second;
        QTest::newRow("named like the first screen") << "DELL U2720Q" << QStringList{} << first;
        QTest::newRow("HDMI sound: the monitor's name from the ELD")
            << "Built-in Audio Digital Stereo (HDMI 2)" << QStringList{"LG TV SSCR2", "HDMI / DisplayPort 2"} << second;
        QTest::newRow("a later name, written otherwise")
            << "Built-in Audio Digital Stereo (HDMI 2)" << QStringList{"HDMI / DisplayPort 2", " lg tv sscr2 "}
            << second;
        // The display name alone would pick the second screen, so this row shows that the device's
        // own name is tried before the list.
        QTest::newRow("the exact name comes first") << "DELL U2720Q" << QStringList{"LG TV SSCR2"} << first;
        // The third screen below has a blank name of its own. Blank entries must not match it, or
        // the panel would land there instead of on the primary screen.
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
        // The final 0 is the index of the primary screen, used when no name matches.
        QCOMPARE(VolumeHUD::placement(device, displayNames, screens, 0), std::optional(origin));
    }

    void noScreensLeaveThePanelWhereItIs() {
        // With neither screens nor a primary index there is no position to compute, and the empty
        // result says so even though a name was given.
        QCOMPARE(VolumeHUD::placement("LG TV", {"LG TV"}, {}, std::nullopt), std::nullopt);
    }

    void aShownPanelFloatsWithoutTakingInput() {
        VolumeHUD hud([] { return state(Kind::reachable, 25, false); });
        // The panel is created by the first show, so callers must expect null before that.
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
        // QRect's right and bottom are the last pixels inside it. For a width of 1920 starting at
        // 0 the centre is 959, so 1 is added to get 960, and likewise for the bottom edge. The
        // position is awaited because a window system may apply a move late.
        QTRY_COMPARE(panel->pos(), QPoint(frame.center().x() + 1 - 170, frame.bottom() + 1 - 120 - 72));
        QVERIFY(hud.panel()->grab().save(artefact("volume-hud-on-screen")));
    }

    void theStoreChangingWhileShownIsFollowed() {
        State current = state(Kind::checking);
        // The function captures current by reference, so the HUD can read the new value after
        // stateChanged. The variable is declared first and so outlives the HUD.
        VolumeHUD hud([&] { return current; });
        hud.showHUD("");
        QCOMPARE(hud.view()->shownContent().kind, Content::Kind::progress);
        current = state(Kind::reachable, 12, false);
        hud.stateChanged();
        QCOMPARE(hud.view()->shownContent().levelText, QString("12"));
    }

    void everyShowRestartsTheHideDelay() {
        VolumeHUD hud([] { return state(Kind::reachable, 25, false); }, std::chrono::milliseconds(600));
        hud.showHUD("");
        QCOMPARE(hud.hideTimer().interval(), 600);
        // A second show later restarts the whole delay.
        QTRY_VERIFY_WITH_TIMEOUT(hud.hideTimer().remainingTime() < 300, 2000);
        // A stopped QTimer reports -1 as its remaining time, which would also pass the check
        // above. The visible panel shows that the first delay has not already run out.
        QVERIFY(hud.panel()->isVisible());
        QElapsedTimer sinceSecond;
        sinceSecond.start();
        hud.showHUD("");
        // Less than 300 ms was left before this show, so more than 500 can only come from a fresh
        // delay of 600.
        QVERIFY(hud.hideTimer().remainingTime() > 500);
        QTRY_VERIFY_WITH_TIMEOUT(!hud.panel()->isVisible(), 3000);
        // The limit is 40 ms below the delay because a coarse Qt timer may fire slightly early.
        QVERIFY2(sinceSecond.elapsed() >= 560, qPrintable(QString::number(sinceSecond.elapsed())));
        // Hidden, not closed: the next show reuses the panel.
        QWidget *panel = hud.panel();
        hud.showHUD("");
        QCOMPARE(hud.panel(), panel);
        QVERIFY(panel->isVisible());
    }

    void theProductDelayIsOneAndAHalfSeconds() {
        // No delay is passed, so this checks the constructor's default. The State is never
        // displayed.
        VolumeHUD hud([] { return State{}; });
        QCOMPARE(hud.hideTimer().interval(), 1500);
    }
};

QTEST_MAIN(TestVolumeHUD)
#include "tst_VolumeHUD.moc"
