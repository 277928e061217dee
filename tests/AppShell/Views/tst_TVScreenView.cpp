// The TV screen card on fake services: its three screens, the header and HDMI-CEC line, the wave,
// the volume controls and the rules by which a drag sends volumes to the store (a fake renderer on
// loopback stands for the TV). Screenshots of each screen in light and dark.

#include "AppShell/Views/Kit/TVButtonStyle.h"
#include "AppShell/Views/Kit/TVLabel.h"
#include "AppShell/Views/Kit/TVVolumeBar.h"
#include "AppShell/Views/Panel/MenuModel.h"
#include "AppShell/Views/Panel/TVScreenView.h"
#include "AppShell/Views/Panel/TVSymbolButton.h"
#include "support/Artefacts.h"
#include "support/FakeServices.h"
#include "support/FakeUPnPRenderer.h"
#include "support/PrivateXServer.h"
#include "support/TVRecord.h"
#include "support/TVStoreTestAccess.h"

#include <QApplication>
#include <QtTest>

using namespace halvorane;
using namespace halvorane::test;
using Access = TVStoreTestAccess;
using Status = TVStore::Status;
using Screen = TVScreenView::Screen;

// Both types are columns of the data tables below, and QTest needs their metatypes to store and
// fetch the cells.
Q_DECLARE_METATYPE(halvorane::TVStore::Status)
Q_DECLARE_METATYPE(halvorane::TVScreenView::Screen)

namespace {

// The card on its own services, 316 x 196 as the panel shows it.
struct Card {
    // model is built from *services, so services has to be declared before it.
    FakeServices services;
    FakeUPnPRenderer renderer;
    MenuModel model{*services};
    std::unique_ptr<TVScreenView> view;
    // The whole volumes the card handed to the store, in order.
    QList<qint64> sent;

    // An absent cecAdapters stands for a count that is not known, which is different from 0.
    // Without a TV the card starts on the screen that offers set-up.
    explicit Card(std::optional<TVRecord> tv = std::nullopt, std::optional<int> cecAdapters = 1)
        : services(cecAdapters) {
        if (tv)
            store().selectTV(*tv);
        // Connected before the view exists, so no volume that the view causes is missed. A change
        // that leaves the store without a target adds nothing to sent.
        QObject::connect(&store(), &TVStore::volumeTargetChanged, [this] {
            if (store().volumeTarget())
                sent.append(*store().volumeTarget());
        });
        view = std::make_unique<TVScreenView>(model);
        view->resize(316, 196);
    }
    // The view goes first, so that it can send nothing more. Then the store gets up to 5 seconds
    // to finish a write, because renderer is destroyed before services and a write still under way
    // would lose its TV. During the wait sent still exists for the connection above.
    ~Card() {
        view.reset();
        (void)QTest::qWaitFor([this] { return !store().isWritingVolume(); }, 5000);
    }
    TVStore &store() { return services->tvStore(); }
    // Chooses the fake renderer as the TV: a UPnP TV that takes an absolute volume.
    void chooseRenderer() { store().selectTV(TVRecord(renderer)); }
    // Puts the status into the store through the test access, so no TV has to answer for a test to
    // reach a given state.
    void setStatus(Status status) { Access::setStatus(store(), std::move(status)); }
    // Finds a child by its object name and gives null if there is none of that name and type.
    // text() and shows() use the result unchecked, so they need a name that exists.
    template <typename T = TVLabel>
    T *child(const QString &name) const {
        return view->findChild<T *>(name);
    }
    QString text(const QString &name) const { return child(name)->text(); }
    // isVisibleTo asks whether the child would be visible if the view were shown, so this also
    // works for the tests that never show the card.
    bool shows(const QString &name) const { return child<QWidget>(name)->isVisibleTo(view.get()); }
    // The first symbol button that is not hidden within the view, or null. Its symbol and name
    // change with the mute state, so it is found by its type and visibility instead.
    TVSymbolButton *muteButton() const {
        for (TVSymbolButton *button : view->findChildren<TVSymbolButton *>())
            if (button->isVisibleTo(view.get()))
                return button;
        return nullptr;
    }
    TVVolumeBar *bar() const { return view->findChild<TVVolumeBar *>(); }
};

// The name carries the prefix "[TV] " on purpose: the card is expected to show "Bedroom" alone.
TVRecord keyVolumeTV() { return std::move(localTV(TVDriverKind::androidTV).name("[TV] Bedroom")); }

} // namespace

class TestTVScreenView : public QObject {
    Q_OBJECT

private slots:
    // The screen depends on both columns: "not configured" gives noTV without a chosen TV but
    // working with one. With a TV chosen, only unreachable leaves the working screen.
    void theScreenFollowsTheChoiceAndTheStatus_data() {
        QTest::addColumn<bool>("chosen");
        QTest::addColumn<Status>("status");
        QTest::addColumn<Screen>("screen");
        QTest::newRow("no TV") << false << Status::notConfigured() << Screen::noTV;
        QTest::newRow("unreachable") << true << Status::unreachable("timed out") << Screen::noSignal;
        QTest::newRow("reachable") << true << Status::reachable(20, false) << Screen::working;
        QTest::newRow("checking") << true << Status::checking() << Screen::working;
        QTest::newRow("not configured") << true << Status::notConfigured() << Screen::working;
    }
    void theScreenFollowsTheChoiceAndTheStatus() {
        QFETCH(bool, chosen);
        QFETCH(Status, status);
        QFETCH(Screen, screen);
        Card card(chosen ? std::optional(keyVolumeTV()) : std::nullopt);
        // The view was made in the constructor of Card, so it has to follow a status that arrives
        // later and not just read one when it is built.
        card.setStatus(status);
        QCOMPARE(card.view->screen(), screen);
    }

    void noSignalNamesTheTVAndShowsTheReason() {
        Card card(keyVolumeTV());
        card.setStatus(Status::unreachable("The request timed out."));
        QCOMPARE(card.text("noSignalText"), QString("Bedroom is not reachable on the network"));
        // The reason is on the parent of the text, not on the label, so the label is looked up
        // only to reach the widget around it.
        QCOMPARE(card.view->findChild<TVLabel *>("noSignalText")->parentWidget()->toolTip(),
                 QString("The request timed out."));
    }

    void setUpOpensSetUp() {
        Card card;
        int opened = 0;
        // Set after the view was built, so the button has to look the callback up in the model
        // when it is clicked; a copy taken at construction would still be the old one.
        card.model.openSetup = [&opened] { ++opened; };
        card.view->show();
        QTest::mouseClick(card.child<TVButton>("setUp"), Qt::LeftButton, {},
                          card.child<TVButton>("setUp")->rect().center());
        QCOMPARE(opened, 1);
    }

    // The button's name says what a click would do, its symbol how things are: a muted TV gives
    // "Unmute" with the crossed-out speaker. An unknown mute state is treated as not muted, and
    // the controls are enabled for a reachable TV only.
    void theHeaderFollowsTheStatus_data() {
        QTest::addColumn<Status>("status");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("badge");
        QTest::addColumn<QString>("mute");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("reachable") << Status::reachable(20, false) << "Reachable on the network" << false << "Mute"
                                   << "speaker.wave.2.fill" << true;
        QTest::newRow("muted") << Status::reachable(20, true) << "Reachable on the network" << true << "Unmute"
                               << "speaker.slash.fill" << true;
        QTest::newRow("mute unknown") << Status::reachable(20, std::nullopt) << "Reachable on the network" << false
                                      << "Mute"
                                      << "speaker.wave.2.fill" << true;
        QTest::newRow("checking") << Status::checking() << "Checking…" << false << "Mute"
                                  << "speaker.wave.2.fill" << false;
        QTest::newRow("not configured") << Status::notConfigured() << "Choose your TV to control its volume." << false
                                        << "Mute"
                                        << "speaker.wave.2.fill" << false;
    }
    void theHeaderFollowsTheStatus() {
        QFETCH(Status, status);
        QFETCH(QString, line);
        QFETCH(bool, badge);
        QFETCH(QString, mute);
        QFETCH(QString, symbol);
        QFETCH(bool, enabled);
        Card card(std::move(localTV().name("[TV] Living Room")));
        card.setStatus(status);
        QCOMPARE(card.text("name"), QString("Living Room"));
        QCOMPARE(card.text("statusLine"), line);
        // The badge follows the known state: it shows for a mute of true and stays hidden for both
        // false and unknown.
        QCOMPARE(card.shows("muteBadge"), badge);
        QCOMPARE(card.muteButton()->toolTip(), mute);
        QCOMPARE(card.muteButton()->accessibleName(), mute);
        QCOMPARE(card.muteButton()->symbol(), symbol);
        QCOMPARE(card.child<QWidget>("controls")->isEnabled(), enabled);
    }

    // The line needs a running monitor and an adapter count other than a known 0. An unknown count
    // still shows it, with "unknown" in both places until traffic has been seen.
    void theCECLineNeedsTheMonitorAndMaybeHardware_data() {
        QTest::addColumn<std::optional<int>>("adapters");
        QTest::addColumn<bool>("running");
        QTest::addColumn<QStringList>("traffic");
        QTest::addColumn<QString>("line"); // empty: no line
        QTest::newRow("monitor not running") << std::optional(1) << false << QStringList() << "";
        QTest::newRow("no hardware") << std::optional(0) << true << QStringList() << "";
        QTest::newRow("nothing seen, count unknown")
            << std::optional<int>() << true << QStringList() << "HDMI-CEC: TV unknown, showing this computer: unknown";
        // Each message settles one half of the line: the Standby broadcast the TV's power, the
        // ActiveSourceStatus message whether this computer is showing.
        QTest::newRow("standby, another input")
            << std::optional(1) << true
            << QStringList{"RX: TV -> Broadcast: <Standby>", "ActiveSourceStatus changed to NO"}
            << "HDMI-CEC: TV standby, showing this computer: no";
        QTest::newRow("on, this computer")
            << std::optional(1) << true
            << QStringList{"RX: TV -> Broadcast: <Report Power Status>", "ActiveSourceStatus changed to YES"}
            << "HDMI-CEC: TV on, showing this computer: yes";
    }
    void theCECLineNeedsTheMonitorAndMaybeHardware() {
        QFETCH(std::optional<int>, adapters);
        QFETCH(bool, running);
        QFETCH(QStringList, traffic);
        QFETCH(QString, line);
        Card card(localTV(), adapters);
        card.setStatus(Status::reachable(20, false));
        // The monitor is started before the messages are applied, in the order in which real
        // traffic would follow a start.
        if (running)
            card.services->cecMonitor().start();
        for (const QString &message : traffic)
            card.services->cecMonitor().applyMessage(message);
        // An empty line in the table means that the label is hidden; its text is then left
        // unchecked.
        QCOMPARE(card.shows("cecLine"), !line.isEmpty());
        if (!line.isEmpty())
            QCOMPARE(card.text("cecLine"), line);
    }

    void anAbsoluteVolumeTVGetsTheSlider() {
        Card card;
        // The TV is chosen after the view was made, so the card has to change from the set-up
        // screen to the slider by itself.
        card.chooseRenderer();
        card.setStatus(Status::reachable(37, false));
        card.view->show();
        QVERIFY(card.bar()->isVisible());
        QCOMPARE(card.bar()->value(), 37.0);
        QCOMPARE(card.text("levelText"), QString("37"));
        QVERIFY(!card.shows("volumeNote"));
        QCOMPARE(card.view->waveStrength(), volumeFraction(37));
        card.setStatus(Status::reachable(37, true));
        // Muting takes the wave to 0 although the reported volume is still 37.
        QCOMPARE(card.view->waveStrength(), 0.0);
        QCOMPARE(card.bar()->isMuted(), true);
    }

    // The wave has the strength 0.4 whenever no volume is known, and volumeFraction of the volume
    // otherwise. The amber note needs a device known not to manage the volume; while that is
    // unknown, as in the first row, the usual note stays.
    void aKeyVolumeTVGetsButtonsAndANote_data() {
        QTest::addColumn<Status>("status");
        QTest::addColumn<std::optional<bool>>("managesVolume");
        QTest::addColumn<QString>("volume");
        QTest::addColumn<double>("strength");
        QTest::addColumn<QString>("note");
        QTest::addColumn<quint32>("noteColor");
        const QString keysOnly = "This TV takes volume keys only, so there's no slider.";
        QTest::newRow("checking") << Status::checking() << std::optional<bool>() << "–" << 0.4 << keysOnly
                                  << TVPalette::secondaryText().darkValue();
        QTest::newRow("reachable, no volume") << Status::reachable(std::nullopt, false) << std::optional(true) << "–"
                                              << 0.4 << keysOnly << TVPalette::secondaryText().darkValue();
        QTest::newRow("reachable with volume")
            << Status::reachable(15, false) << std::optional(true) << "15" << volumeFraction(15) << keysOnly
            << TVPalette::secondaryText().darkValue();
        QTest::newRow("a device that does not control the volume")
            << Status::reachable(std::nullopt, false) << std::optional(false) << "–" << 0.4
            << "This device doesn't control the TV's volume. Choose the TV itself in Settings > Change TV…"
            << TVPalette::amber().darkValue();
    }
    void aKeyVolumeTVGetsButtonsAndANote() {
        QFETCH(Status, status);
        QFETCH(std::optional<bool>, managesVolume);
        QFETCH(QString, volume);
        QFETCH(double, strength);
        QFETCH(QString, note);
        QFETCH(quint32, noteColor);
        Card card(keyVolumeTV());
        // An empty cell leaves the store's own value alone, which is how the "checking" row tests
        // the unknown case.
        if (managesVolume)
            Access::setManagesVolume(card.store(), *managesVolume);
        card.setStatus(status);
        QVERIFY(!card.shows("levelText"));
        QVERIFY(card.shows("Volume Down") && card.shows("Volume Up"));
        QCOMPARE(card.child<TVButton>("Volume Down")->toolTip(), QString("Volume Down"));
        QCOMPARE(card.child<TVButton>("Volume Up")->accessibleName(), QString("Volume Up"));
        QCOMPARE(card.text("reportedVolume"), volume);
        QCOMPARE(card.view->waveStrength(), strength);
        QCOMPARE(card.text("volumeNote"), note);
        // Compares the palette entry by its dark value, without painting, so the result does not
        // depend on the appearance in which the test runs.
        QCOMPARE(card.child("volumeNote")->textColor().darkValue(), noteColor);
        QCOMPARE(card.child<QWidget>("controls")->isEnabled(), status.kind() == Status::Kind::reachable);
    }

    // Calls the view's own drag methods, so neither a shown window nor mouse events are needed. A
    // value is rounded and sent only if it differs from the last one sent: 9.6 becomes 10 again
    // and is dropped, while 12.1 becomes 12 after 13 and is sent, since a step back counts as new.
    void aDragSendsEachNewWholeVolumeOnce() {
        Card card;
        card.chooseRenderer();
        card.setStatus(Status::reachable(5, false));
        card.view->dragChanged(true);
        for (const double value : {10.2, 9.6, 11.4, 10.7, 12.8, 12.1}) // 10, 10, 11, 11, 13, 12
            card.view->sendVolume(value);
        QCOMPARE(card.sent, (QList<qint64>{10, 11, 13, 12}));
        // The level keeps the pointer's exact place; only what goes to the store is rounded.
        QCOMPARE(card.view->level(), 12.1);
        QCOMPARE(card.view->lastSentVolume(), std::optional<qint64>(12));
        card.view->dragChanged(false);
        QCOMPARE(card.view->lastSentVolume(), std::nullopt);
        // Waits until the store holds no target, so that the 12 of the next drag is set as a new
        // one.
        QTRY_COMPARE(card.store().volumeTarget(), std::nullopt); // the store's writer took the last one
        // A new drag at the same place sends that volume again.
        card.view->dragChanged(true);
        card.view->sendVolume(12.1);
        QCOMPARE(card.sent, (QList<qint64>{10, 11, 13, 12, 12}));
        card.view->dragChanged(false);
        // Reads the volume at the fake TV itself, which shows that the last value went all the way
        // through and not just into the store.
        QTRY_COMPARE(card.renderer.volume(), 12);
    }

    // One step from 20 gives 21 and has to behave like a complete drag: it is sent once, and
    // afterwards neither a last volume nor a drag is left over that could hold back the next step
    // or the next status.
    void anAccessibilityIncrementSendsOnceAndForgetsIt() {
        Card card;
        card.chooseRenderer();
        card.setStatus(Status::reachable(20, false));
        card.view->show();
        card.bar()->adjust(+1);
        QCOMPARE(card.sent, QList<qint64>{21});
        QCOMPARE(card.view->lastSentVolume(), std::nullopt);
        QCOMPARE(card.view->isDragging(), false);
    }

    // While a drag lasts, a reported 25 must not pull the slider away from the pointer's 30. After
    // the drag the level still waits for the next status, here 31, so it does not jump back to the
    // 25 that came in between.
    void thePointerOwnsTheSliderWhileDragging() {
        Card card;
        card.chooseRenderer();
        card.setStatus(Status::reachable(20, false));
        card.view->show();
        card.view->dragChanged(true);
        card.view->sendVolume(30);
        card.setStatus(Status::reachable(25, false));
        QCOMPARE(card.view->level(), 30.0);
        card.view->dragChanged(false);
        QCOMPARE(card.view->level(), 30.0); // the end of the drag does not resynchronise
        card.setStatus(Status::reachable(31, false));
        QCOMPARE(card.view->level(), 31.0);
        QCOMPARE(card.bar()->value(), 31.0);
    }

    // The row names become part of the pictures' names, hence the hyphens. Without a chosen TV the
    // absolute column has no effect.
    void theCardOnEveryScreen_data() {
        QTest::addColumn<bool>("chosen");
        QTest::addColumn<bool>("absolute");
        QTest::addColumn<Status>("status");
        QTest::newRow("no-tv") << false << true << Status::notConfigured();
        QTest::newRow("no-signal") << true << true << Status::unreachable("The request timed out.");
        QTest::newRow("slider") << true << true << Status::reachable(24, false);
        QTest::newRow("slider-muted") << true << true << Status::reachable(24, true);
        QTest::newRow("buttons-checking") << true << false << Status::checking();
        QTest::newRow("buttons-reachable") << true << false << Status::reachable(12, false);
    }
    void theCardOnEveryScreen() {
        QFETCH(bool, chosen);
        QFETCH(bool, absolute);
        QFETCH(Status, status);
        std::optional<TVRecord> tv;
        // The two kinds of TV give the two layouts of the working screen, slider or buttons. An
        // empty tv leaves the card on its set-up screen.
        if (chosen)
            tv = absolute ? std::move(localTV().name("[TV] Samsung 7 Series (55)")) : keyVolumeTV();
        Card card(tv);
        // With the default of one adapter a running monitor brings up the HDMI-CEC line, so the
        // pictures of the working screen include it.
        card.services->cecMonitor().start();
        card.setStatus(status);
        applyTVWindowStyle(card.view.get()); // the panel's screen area draws the card on the background
        card.view->show();
        // Waits until the window is on screen before the pictures are taken. The test fails only
        // if that or the saving fails; it compares the pictures with nothing.
        QVERIFY(QTest::qWaitForWindowExposed(card.view.get()));
        QVERIFY(saveInBothAppearances(card.view.get(), "tv-screen-" + QString(QTest::currentDataTag())));
    }
};

// The macro supplies main(). The moc output is included after it because the Q_OBJECT class is
// declared in this source and not in a header.
HALVORANE_TEST_MAIN_ON_PRIVATE_X_SERVER(TestTVScreenView)
#include "tst_TVScreenView.moc"
