// Set-up's steps on fake services: how the steps move and what they write and log, the navigation
// rows, the volume line, the pages and what they start, and the window around them. The chooser
// runs on a discovery that sends nothing; TVs are a fake renderer and loopback listeners.

#include "AppShell/Views/Kit/TVButtonStyle.h"
#include "AppShell/Views/Kit/TVLabel.h"
#include "AppShell/Views/Kit/TVRowStyle.h"
#include "AppShell/Views/Kit/TVTextField.h"
#include "AppShell/Views/Setup/SetupView.h"
#include "AppShell/Views/Setup/SetupWindowController.h"
#include "Platform/LoginItems.h"
#include "Platform/VirtualKeys.h"
#include "Platform/Workspace.h"
#include "support/Await.h"
#include "support/FakeLoginItems.h"
#include "support/FakeServices.h"
#include "support/FakeTVDiscovery.h"
#include "support/FakeUPnPRenderer.h"
#include "support/LogCapture.h"
#include "support/PrivateNetwork.h"
#include "support/RecordingWorkspace.h"
#include "support/SilentPort.h"
#include "support/TVRecord.h"
#include "support/TVStoreTestAccess.h"

#include <QTcpServer>
#include <QtTest>

using namespace halvorane;
using namespace halvorane::test;
using Step = SetupView::Step;
using Status = TVStore::Status;
using Access = TVStoreTestAccess;

// QTest stores each cell of a data table as a QVariant, so the types used as columns below are
// declared to the metatype system. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(halvorane::SetupView::Step)
Q_DECLARE_METATYPE(halvorane::TVStore::Status)
Q_DECLARE_METATYPE(halvorane::Edition)
Q_DECLARE_METATYPE(halvorane::LoginItemStatus)
Q_DECLARE_METATYPE(std::optional<int>)

namespace {

// The view stores true here when the shortcuts settings are opened from the volume keys page, and
// false when a move leaves that page. Tests tell false from nothing stored, so the value is read
// back as an optional.
const QString awaitsKey = "setupAwaitsVolumeKeyPermission";
const QString tvHost = "127.0.0.9"; // the fake renderer's address, on the fixed UPnP port

} // namespace

// A test prepares the services, calls open() for a step and then reads the view, the services and
// the log. init() gives each test and each data row new services and a new log, so changes to the
// store, hot keys or key tap don't carry over. The view reads some of this state when it is shown,
// which is why most preparation comes before open().
class TestSetupView : public QObject {
    Q_OBJECT
    std::unique_ptr<LogCapture> m_log;
    // Installed as the shared workspace for the whole run. Unlike m_loginItems it isn't reset
    // between tests, so no test may count on it being fresh.
    RecordingWorkspace m_workspace;
    // LoginItems holds this object's address for the whole run, so init() assigns a fresh value to
    // it and the object stays where it is.
    FakeLoginItems m_loginItems;
    // FakeServices wraps the services graph: one star gives the fake with its keyTap, two stars
    // give the graph the view works on. It is declared before m_view because the view is built on
    // that graph and has to be destroyed first.
    std::unique_ptr<FakeServices> m_services;
    std::unique_ptr<SetupView> m_view;
    // Not owned. It points to the discovery made last, which belongs to whoever took it from the
    // factory, so read it only while the chooser that uses it exists.
    FakeTVDiscovery *m_discovery = nullptr;
    int m_closes = 0;
    int m_reports = 0;

    // Builds the view at a step and shows it. A second call in one test replaces the first view,
    // so the returned reference holds until the next open() or cleanup(). Closing and reporting
    // only raise counters here, so a test can check that they were asked for exactly once.
    SetupView &open(Step step) {
        m_view = std::make_unique<SetupView>(
            **m_services, [this] { ++m_closes; }, step,
            SetupDependencies{[this] {
                                  // The plain pointer is taken before the move, since the
                                  // unique_ptr is empty afterwards. The factory runs for each new
                                  // chooser, so m_discovery changes when the first page is made
                                  // again.
                                  auto made = std::make_unique<FakeTVDiscovery>();
                                  m_discovery = made.get();
                                  return std::unique_ptr<TVDiscovery>(std::move(made));
                              },
                              [this] { ++m_reports; }});
        m_view->show();
        // Tells Qt that the view is the active window without waiting for a window manager. A
        // widget takes the keyboard focus only in the active window, and the Return test relies on
        // that.
        QApplication::setActiveWindow(m_view.get());
        return *m_view;
    }
    TVStore &store() { return (*m_services)->tvStore(); }
    // Puts a TV straight into the store, past the chooser and its checks. Nothing has to listen at
    // the address: several tests need a selected TV and no renderer.
    void chooseTV(const QString &host = tvHost) { store().selectTV(TVRecord().host(host)); }
    // Keeps the lines of the "ui" category that begin with "Setup", in the order they were logged.
    // That covers "Setup step: …", "Setup: …" and "Setup window …", so comparing the whole list
    // also catches a line too many.
    QStringList setupLines() const {
        QStringList lines;
        for (const QString &line : m_log->messages("ui"))
            if (line.startsWith("Setup"))
                lines << line;
        return lines;
    }
    // Sets both flags, so one helper serves the edition that takes the keys and the one that
    // listens. Changing the fields tells nobody; the router picks them up in refreshKeyTap(), and
    // a page that is already shown then changes too.
    void takePermission(bool granted) {
        m_services->keyTap.trusted = granted;
        m_services->keyTap.listenAccess = granted;
        (*m_services)->keyRouter().refreshKeyTap();
    }

private slots:
    void initTestCase() {
        // A desktop whose own settings free the volume keys.
        qputenv("XDG_CURRENT_DESKTOP", "KDE");
        // Both fakes are installed before the first init(), so every services graph and view in
        // this class is built with them in place.
        Workspace::setShared(&m_workspace);
        LoginItems::setMainApp(&m_loginItems);
    }
    void cleanupTestCase() {
        // The fakes are members of this object, so the shared pointers are cleared before it is
        // destroyed.
        Workspace::setShared(nullptr);
        LoginItems::setMainApp(nullptr);
    }
    // The log comes first, so that it also catches what the services write while they are built.
    // The router then reads the new key tap once, which gives each test a known starting state.
    void init() {
        m_log = std::make_unique<LogCapture>();
        m_services = std::make_unique<FakeServices>();
        (*m_services)->keyRouter().refreshKeyTap();
        m_loginItems = FakeLoginItems();
        m_closes = 0;
        m_reports = 0;
    }
    // Takes things down in the reverse order of their making: the view uses the services, and the
    // log is kept until both have finished writing.
    void cleanup() {
        m_view.reset();
        m_services.reset();
        m_log.reset();
    }

    // The titles are checked word for word because the log lines and the header are made from
    // them.
    void steps() {
        QCOMPARE(SetupView::title(Step::chooseTV), QString("Choose Your TV"));
        QCOMPARE(SetupView::title(Step::testVolume), QString("Test the Volume"));
        QCOMPARE(SetupView::title(Step::volumeKeys), QString("Volume Keys"));
        QCOMPARE(SetupView::title(Step::power), QString("Power and Input"));
        // Raw values run from 0 to 3, and the header shows the value plus one. The next two checks
        // sit just outside both ends: such a value gives nothing and isn't pulled back to the
        // nearest step.
        QCOMPARE(SetupView::fromRawValue(3), std::optional(Step::power));
        QCOMPARE(SetupView::fromRawValue(-1), std::nullopt);
        QCOMPARE(SetupView::fromRawValue(4), std::nullopt);
    }

    // An empty optional in the last column means that nothing was written. The two rows that start
    // at the volume keys expect false, whichever way they go, while rows that merely arrive there
    // expect no value. The write therefore belongs to leaving the step.
    void moveStep_data() {
        QTest::addColumn<Step>("from");
        QTest::addColumn<int>("delta");
        QTest::addColumn<Step>("to");
        QTest::addColumn<std::optional<bool>>("awaits"); // what is stored under the key afterwards
        QTest::newRow("forward from the first") << Step::chooseTV << 1 << Step::testVolume << std::optional<bool>();
        QTest::newRow("nothing before the first") << Step::chooseTV << -1 << Step::chooseTV << std::optional<bool>();
        QTest::newRow("nothing after the last") << Step::power << 1 << Step::power << std::optional<bool>();
        // The distance isn't limited to one: from 0 by 2 lands on 2, the volume keys. The step in
        // between is passed over and gets no log line.
        QTest::newRow("two at once") << Step::chooseTV << 2 << Step::volumeKeys << std::optional<bool>();
        QTest::newRow("forward from the volume keys")
            << Step::volumeKeys << 1 << Step::power << std::optional<bool>(false);
        QTest::newRow("back from the volume keys")
            << Step::volumeKeys << -1 << Step::testVolume << std::optional<bool>(false);
        QTest::newRow("back from power") << Step::power << -1 << Step::volumeKeys << std::optional<bool>();
    }
    void moveStep() {
        QFETCH(Step, from);
        QFETCH(int, delta);
        QFETCH(Step, to);
        QFETCH(std::optional<bool>, awaits);
        (*m_services)->defaults().remove(awaitsKey);
        SetupView &view = open(from);
        QVERIFY(setupLines().isEmpty()); // opening at a step logs no step
        view.moveStep(delta);
        QCOMPARE(view.step(), to);
        QCOMPARE((*m_services)->defaults().boolean(awaitsKey), awaits);
        // A move that is stopped at either end changes no step and so must log nothing: the first
        // step with -1 expects an empty list. Any other row expects exactly one line, with the
        // title of the step reached.
        QCOMPARE(setupLines(), from == to ? QStringList() : QStringList{"Setup step: " + SetupView::title(to)});
    }

    void theHeaderNamesTheStep() {
        SetupView &view = open(Step::volumeKeys);
        // The lambda is called on the spot, so the collected list can be const.
        const QStringList texts = [&] {
            QStringList all;
            for (const TVLabel *label : view.findChildren<TVLabel *>())
                all << label->text();
            return all;
        }();
        QVERIFY(texts.contains("Step 3 of 4"));
        QVERIFY(texts.contains("Volume Keys"));
        // The window test expects the same 520 by 540 from the window around the view, so a new
        // size has to be changed in both places.
        QCOMPARE(view.size(), QSize(520, 540));
    }

    // The default button is the one Return presses, and primary is the emphasised look. They are
    // separate columns because they can differ, and primary and disabled are lists so that a row
    // can expect none.
    void navigationRows_data() {
        QTest::addColumn<Step>("step");
        QTest::addColumn<bool>("withTV");
        QTest::addColumn<bool>("permission");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QString>("defaultTitle");
        QTest::addColumn<QStringList>("primary");
        QTest::addColumn<QStringList>("disabled");
        // Without a TV the button stays in the row but can't be pressed, so the row looks the same
        // before and after a choice.
        QTest::newRow("choose, no TV") << Step::chooseTV << false << true << QStringList{"Continue"} << "Continue"
                                       << QStringList{"Continue"} << QStringList{"Continue"};
        QTest::newRow("choose, a TV") << Step::chooseTV << true << true << QStringList{"Continue"} << "Continue"
                                      << QStringList{"Continue"} << QStringList{};
        QTest::newRow("test volume") << Step::testVolume << true << true << QStringList{"Back", "No", "Yes, Continue"}
                                     << "Yes, Continue" << QStringList{"Yes, Continue"} << QStringList{};
        QTest::newRow("volume keys, allowed") << Step::volumeKeys << true << true << QStringList{"Back", "Continue"}
                                              << "Continue" << QStringList{"Continue"} << QStringList{};
        // Skipping is what Return does here, yet the button isn't emphasised. This is the one row
        // with a default button and no primary one.
        QTest::newRow("volume keys, not allowed")
            << Step::volumeKeys << true << false << QStringList{"Back", "Skip for Now"} << "Skip for Now"
            << QStringList{} << QStringList{};
        QTest::newRow("power") << Step::power << true << true << QStringList{"Back", "Done"} << "Done"
                               << QStringList{"Done"} << QStringList{};
    }
    void navigationRows() {
        QFETCH(Step, step);
        QFETCH(bool, withTV);
        QFETCH(bool, permission);
        QFETCH(QStringList, titles);
        QFETCH(QString, defaultTitle);
        QFETCH(QStringList, primary);
        QFETCH(QStringList, disabled);
        if (withTV)
            chooseTV();
        // The permission is set before the view opens, so the row is built from it. The change
        // while the page is shown has its own test below.
        takePermission(permission);
        SetupView &view = open(step);
        QCOMPARE(view.navigationTitles(), titles);
        QCOMPARE(view.defaultButton()->text(), defaultTitle);
        QStringList shownPrimary, shownDisabled;
        // Goes through the titles in the expected order, so the two collected lists can be
        // compared directly with the columns.
        for (const QString &title : titles) {
            TVButton *button = view.navigationButton(title);
            if (view.isPrimary(button))
                shownPrimary << title;
            if (!button->isEnabled())
                shownDisabled << title;
        }
        QCOMPARE(shownPrimary, primary);
        QCOMPARE(shownDisabled, disabled);
    }

    // A TV is chosen first because Continue is disabled without one, and the second Return would
    // then have nothing to press.
    void returnIsTheDefaultAction() {
        chooseTV();
        SetupView &view = open(Step::chooseTV);
        // Return in the chooser's address field is the field's own.
        view.chooser()->addressField()->setFocus();
        QTest::keyClick(view.chooser()->addressField(), Qt::Key_Return);
        QCOMPARE(view.step(), Step::chooseTV);
        // This Return is sent to the view itself, past the field that still has the focus, and
        // goes from step 0 to step 1.
        QTest::keyClick(&view, Qt::Key_Return);
        QCOMPARE(view.step(), Step::testVolume);
    }

    // The line depends on the status alone, so no view is needed. The first argument of reachable
    // is the volume and the second whether the TV is muted; either may be unknown.
    void volumeLine_data() {
        QTest::addColumn<Status>("status");
        QTest::addColumn<QString>("line");
        QTest::newRow("volume") << Status::reachable(12, false) << "Volume: 12";
        QTest::newRow("muted") << Status::reachable(12, true) << "Volume: 12 (muted)";
        // An unknown mute state adds nothing to the line, just like a known "not muted".
        QTest::newRow("mute unknown") << Status::reachable(7, std::nullopt) << "Volume: 7";
        QTest::newRow("no volume") << Status::reachable(std::nullopt, std::nullopt) << "Volume: not reported by the TV";
        // The mute note doesn't depend on the volume: it follows the text for an unreported volume
        // as well.
        QTest::newRow("no volume, muted")
            << Status::reachable(std::nullopt, true) << "Volume: not reported by the TV (muted)";
        // The status carries its own message, but the page shows a fixed sentence in its place.
        QTest::newRow("unreachable") << Status::unreachable("The TV didn't answer.") << "The TV isn't answering.";
        QTest::newRow("not configured") << Status::notConfigured() << "";
        QTest::newRow("checking") << Status::checking() << "Checking…";
    }
    void volumeLine() {
        QFETCH(Status, status);
        QFETCH(QString, line);
        QCOMPARE(SetupView::volumeLine(status), line);
    }

    // The whole path of a first choice: the typed address is checked over the network, the TV that
    // answers is put in the store, and the view then moves on without a press of Continue. The
    // renderer has to be listening before the button is clicked.
    void choosingATVMovesOn() {
        FakeUPnPRenderer renderer(QHostAddress(tvHost), 9197);
        SetupView &view = open(Step::chooseTV);
        QVERIFY(view.navigationTitles() == QStringList{"Continue"});
        QVERIFY(!view.pageTexts().join('\n').contains("Selected:"));
        QTest::keyClicks(view.chooser()->addressField(), tvHost);
        view.chooser()->useAddressButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(view.step(), Step::testVolume, 20000);
        QCOMPARE(setupLines(), QStringList{"Setup step: Test the Volume"});
        // Back shows the chooser again, with the chosen TV and a new search.
        view.navigationButton("Back")->click();
        QCOMPARE(view.step(), Step::chooseTV);
        QVERIFY(view.pageTexts().contains("Selected: Living Room (127.0.0.9)"));
        // The pointer now refers to the second chooser's discovery, which counts from zero. One
        // start means that the new search began once.
        QCOMPARE(m_discovery->starts, 1);
    }

    // When the check after a choice finds a keyboard remote to add, the view stays, because the
    // button for adding it is on this page. Continue must work all the same, so the offer can be
    // passed over.
    void aTVThatOffersTheKeyboardRemoteKeepsTheFirstStep() {
        FakeUPnPRenderer renderer(QHostAddress(tvHost), 9197);
        QTcpServer remote, pairing;
        // Both ports have to listen for the offer to be made. The next test takes the second one
        // away and sees the offer end.
        QVERIFY(remote.listen(QHostAddress(tvHost), 6466) && pairing.listen(QHostAddress(tvHost), 6467));
        SetupView &view = open(Step::chooseTV);
        QTest::keyClicks(view.chooser()->addressField(), tvHost);
        view.chooser()->useAddressButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(store().canAddRemote(), 20000);
        QVERIFY(view.chooser()->addRemoteButton()->isVisible());
        QCOMPARE(view.step(), Step::chooseTV);
        QVERIFY(view.navigationButton("Continue")->isEnabled());
    }

    void aChoiceMovesOnOnlyFromTheFirstStep() {
        // The chosen TV offers the keyboard remote; the check after choosing it again takes a while
        // (one of its ports has gone silent) and ends in no offer, and the user goes on meanwhile.
        FakeUPnPRenderer renderer(QHostAddress(tvHost), 9197);
        QTcpServer remote;
        QVERIFY(remote.listen(QHostAddress(tvHost), 6466));
        auto pairing = std::make_unique<QTcpServer>();
        QVERIFY(pairing->listen(QHostAddress(tvHost), 6467));
        // The TV is in the store before the view exists, so the first check comes from showing the
        // page and not from a choice. That gives the offer that must be standing when the choice
        // is made.
        store().selectTV(TVRecord(renderer).host(tvHost).udn("uuid:0f0e0d0c-0000-1000-8000-00000000cafe"));
        SetupView &view = open(Step::chooseTV);
        QTRY_VERIFY(store().canAddRemote()); // the showing's check
        // The port is freed before SilentPort takes the same one, since two listeners can't share
        // it. This is why the pairing server is held by pointer.
        pairing.reset();
        SilentPort silent(tvHost, 6467);
        QVERIFY(silent.isValid());
        QTest::keyClicks(view.chooser()->addressField(), tvHost);
        view.chooser()->useAddressButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!view.chooser()->isBusy(), 20000);
        // Makes sure the test is in the intended state: had the check already ended, there would
        // be no late result left to arrive after the two clicks.
        QVERIFY(store().canAddRemote()); // the check after the choice is still waiting
        view.navigationButton("Continue")->click();
        view.navigationButton("Yes, Continue")->click();
        QCOMPARE(view.step(), Step::volumeKeys);
        // The offer disappearing marks the end of the check. At the first step that result would
        // move set-up on; here the view is at step 2 and has to stay there.
        QTRY_VERIFY_WITH_TIMEOUT(!store().canAddRemote(), 5000); // the check has ended
        QCOMPARE(view.step(), Step::volumeKeys);
    }

    void theVolumeTest() {
        FakeUPnPRenderer renderer;
        renderer.setVolume(30);
        store().selectTV(TVRecord(renderer));
        SetupView &view = open(Step::testVolume);
        // The check starts with the showing, so the view is busy before any event is processed.
        // Meanwhile the volume buttons are disabled, but the navigation stays usable, so a slow TV
        // can't hold the user on this page.
        QVERIFY(view.isBusy()); // the showing's check of the TV
        // The button's title has the real minus sign, U+2212. A hyphen in its place wouldn't find
        // the button.
        QVERIFY(!view.pageButton("Volume \u22121")->isEnabled());
        QVERIFY(view.navigationButton("No")->isEnabled());
        QVERIFY(view.navigationButton("Yes, Continue")->isEnabled());
        QTRY_VERIFY(!view.isBusy());
        QVERIFY(view.pageTexts().contains("Press the buttons and watch the volume on Living Room."));
        QVERIFY(view.pageTexts().contains("Volume: 30"));
        view.pageButton("Volume +1")->click();
        // Busy is set within the click itself. Without that the wait below could pass before the
        // command had started.
        QVERIFY(view.isBusy());
        QTRY_VERIFY(!view.isBusy());
        QCOMPARE(renderer.volume(), 31);
        QVERIFY(view.pageTexts().contains("Volume: 31"));
        view.pageButton("Volume \u22121")->click();
        QTRY_COMPARE(renderer.volume(), 30);
        // The renderer is a local and goes before cleanup() removes the view, so the last command
        // is given time to finish.
        QTRY_VERIFY(!view.isBusy());
    }

    // Follows the "No" answer with a TV that can't be reached, then shows that the help goes away
    // when the step is left, and that a refusal by the TV is reported on the same page.
    void aVolumeThatDidNotChange() {
        chooseTV("127.0.0.11"); // nothing answers there
        SetupView &view = open(Step::testVolume);
        QTRY_VERIFY(!view.isBusy());
        QVERIFY(view.pageTexts().contains("The TV isn't answering."));
        // The button is found but hidden: the help is part of the page from the start, and "No"
        // makes it visible.
        QVERIFY(!view.pageButton("Create Compatibility Report…")->isVisible());
        view.navigationButton("No")->click();
        QVERIFY(view.volumeDidNotChange());
        QCOMPARE(view.step(), Step::testVolume);
        QVERIFY(view.pageTexts().join('\n').contains("has been tested with Samsung TVs."));
        view.pageButton("Create Compatibility Report…")->click();
        QCOMPARE(m_reports, 1);
        // One line in all: neither opening the page nor asking for the report writes a line that
        // begins with "Setup".
        QCOMPARE(setupLines(), QStringList{"Setup: volume test answer=no"});
        // Back and forth hides the help until "No" again.
        view.moveStep(-1);
        // Step 1 to 0 and back to 1. The answer belongs to one visit of the page, so it is
        // forgotten on the way.
        view.moveStep(+1);
        QVERIFY(!view.volumeDidNotChange());
        QVERIFY(!view.pageTexts().join('\n').contains("has been tested with Samsung TVs."));
        // Sets the refusal straight in the store, without sending a command. The page has to
        // follow at once, as the next lines don't wait.
        Access::setIsRefused(store(), true);
        QVERIFY(view.pageTexts().join('\n').startsWith("Press the buttons and watch the volume on Living Room."));
        QVERIFY(view.pageTexts().join('\n').contains("The TV refused the command."));
        view.navigationButton("Yes, Continue")->click();
        QCOMPARE(view.step(), Step::volumeKeys);
        QVERIFY(setupLines().contains("Setup: volume test answer=yes"));
    }

    // With no TV selected there is nothing to check, so the page must not stay at "Checking…", and
    // the sentence falls back from a TV's name to "your TV".
    void noTVToTest() {
        SetupView &view = open(Step::testVolume);
        QTRY_VERIFY(!view.isBusy());
        QVERIFY(view.pageTexts().contains("Press the buttons and watch the volume on your TV."));
        QVERIFY(!view.pageTexts().contains("Checking…"));
    }

    // Three things decide the page: the edition, the permission and whether the key tap follows
    // the sound output. The texts are compared as whole lists, so their order counts and an extra
    // line fails.
    void theVolumeKeys_data() {
        QTest::addColumn<Edition>("edition");
        QTest::addColumn<bool>("permission");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<bool>("followsSound");
        const QString linuxIntro = "While the TV is this computer's sound output, Halvorane can send your keyboard's "
                                   "volume and mute keys to the TV.";
        // The store edition only listens: the desktop keeps the keys too.
        const QString unheard = "Halvorane can't hear the volume keys: this display has no XInput extension.";
        const QString indicator =
            "The desktop keeps these keys too and may show its own volume indicator. The TV's volume still changes.";
        // The edition that takes the keys: KDE's Audio Volume holds them, its Shortcuts settings free them.
        QTest::newRow("direct, allowed") << Edition::direct << true
                                         << QStringList{linuxIntro, "Halvorane has the volume keys."} << false;
        QTest::newRow("direct, not allowed")
            << Edition::direct << false
            << QStringList{linuxIntro,
                           "To use your keyboard's volume keys with the TV, Halvorane has to take them from Plasma's "
                           "Audio Volume, which holds them now.",
                           "In Plasma's Shortcuts settings, under Audio Volume, remove the shortcuts of Increase "
                           "Volume, "
                           "Decrease Volume and Mute.",
                           "Halvorane takes the keys as soon as they are free.",
                           "You can skip this and free them later."}
            << false;
        QTest::newRow("store, allowed") << Edition::appStore << true
                                        << QStringList{linuxIntro, "Halvorane hears the volume keys.", indicator}
                                        << false;
        QTest::newRow("store, not allowed")
            << Edition::appStore << false << QStringList{linuxIntro, unheard, "You can skip this.", indicator} << false;
        // Where the tap follows the sound output the desktop keeps the keys, and a sound server is what it needs.
        QTest::newRow("following the sound output")
            << Edition::direct << true
            << QStringList{linuxIntro, "Halvorane follows the volume steps the desktop makes on the TV's sound output.",
                           indicator}
            << true;
        QTest::newRow("following the sound output, no sound server")
            << Edition::direct << false
            << QStringList{linuxIntro,
                           "To use your keyboard's volume keys with the TV, Halvorane follows the volume that the "
                           "desktop sets on the sound output, and no sound server (PipeWire or PulseAudio) answers "
                           "now.",
                           "You can skip this.", indicator}
            << true;
    }
    // The edition is fixed when the services are built, so the ones from init() are replaced. This
    // has to happen before a view exists, since a view would still be using the old graph.
    void theVolumeKeys() {
        QFETCH(Edition, edition);
        QFETCH(bool, permission);
        QFETCH(QStringList, texts);
        QFETCH(bool, followsSound);
        m_services = std::make_unique<FakeServices>(1, edition);
        // Set before the refresh, so that the router already knows which kind of tap it has when
        // the permission changes.
        m_services->keyTap.followsSound = followsSound;
        (*m_services)->keyRouter().refreshKeyTap();
        // Changed since the key tap last looked: the showing reads it again.
        m_services->keyTap.trusted = m_services->keyTap.listenAccess = permission;
        SetupView &view = open(Step::volumeKeys);
        QCOMPARE(view.pageTexts(), texts);
        // The store edition has no step to offer: no button.
        QCOMPARE(view.pageButton("Open Shortcuts Settings") != nullptr,
                 edition == Edition::direct && !permission && !followsSound);
    }

    // Opening the settings stores the note and asks for the permission, but grants nothing: the
    // row still offers to skip. Once it is granted, Continue takes that place, and moving on turns
    // the stored true into false.
    void theVolumeKeysFollowThePermission() {
        takePermission(false);
        SetupView &view = open(Step::volumeKeys);
        view.pageButton("Open Shortcuts Settings")->click();
        QCOMPARE((*m_services)->defaults().boolean(awaitsKey), std::optional(true));
        QVERIFY(m_services->keyTap.calls.contains("requestTrust"));
        QCOMPARE(view.navigationTitles(), (QStringList{"Back", "Skip for Now"}));
        // Granted while the page is shown: the page and the row change at once.
        takePermission(true);
        QVERIFY(view.pageTexts().contains("Halvorane has the volume keys."));
        QCOMPARE(view.navigationTitles(), (QStringList{"Back", "Continue"}));
        QVERIFY(view.isPrimary(view.navigationButton("Continue")));
        view.navigationButton("Continue")->click();
        QCOMPARE(view.step(), Step::power);
        QCOMPARE((*m_services)->defaults().boolean(awaitsKey), std::optional(false));
    }

    // An empty adapter count means that it couldn't be read, and the page then behaves as if there
    // were an adapter. A count of 0 removes the power shortcuts and the notes about HDMI-CEC.
    void thePowerPage_data() {
        QTest::addColumn<std::optional<int>>("adapters");
        QTest::addColumn<bool>("remoteKeys");
        QTest::addColumn<QStringList>("texts");
        const QStringList cec{
            "If this computer has an HDMI-CEC adapter, the TV turns off when the computer's screens sleep and back on "
            "when they wake. Halvorane uses this too:"};
        const QStringList cecNotes{
            "The shortcuts work even when the TV is showing something else and you can't see the computer's screen.",
            "HDMI-CEC must be on in the TV's settings. Samsung calls it Anynet+ (Settings > General > External "
            "Device Manager), LG SimpLink, Sony BRAVIA Sync.",
            "Switch to Computer works when the TV is off or showing another HDMI input. It doesn't work while the TV "
            "is "
            "showing one of its own apps, such as YouTube."};
        // The first shortcut is the one the hot keys start with, as the test leaves it alone. "No
        // shortcut" is how a cleared one reads.
        const QStringList power{"Alt+Super+M  Turn on the TV and switch it to this computer",
                                "No shortcut  Turn off the TV"};
        const QStringList keys{"No shortcut  Switch the TV to the next HDMI input",
                               "Ctrl+Alt+K  Control the TV with the keyboard"};
        const QStringList missing{"This computer can't turn the TV on or off: it has no HDMI-CEC.",
                                  "Volume and mute keys still work."};
        const QStringList login{"Open Halvorane at login"};
        // The lists are joined in page order. Rows for the remote keys come after the power rows
        // and before the notes, as the next row shows.
        QTest::newRow("HDMI-CEC, no remote keys") << std::optional(1) << false << cec + power + cecNotes + login;
        QTest::newRow("HDMI-CEC unreadable, remote keys")
            << std::optional<int>() << true << cec + power + keys + cecNotes + login;
        QTest::newRow("no HDMI-CEC, no remote keys") << std::optional(0) << false << missing + login;
        QTest::newRow("no HDMI-CEC, remote keys: the keys' shortcuts")
            << std::optional(0) << true << missing + keys + login;
    }
    // The number of adapters is given to the services when they are built, so they are replaced
    // here before the hot keys are touched.
    void thePowerPage() {
        QFETCH(std::optional<int>, adapters);
        QFETCH(bool, remoteKeys);
        QFETCH(QStringList, texts);
        m_services = std::make_unique<FakeServices>(adapters);
        // The user's own shortcuts, as the graph's hot keys hold them.
        GlobalHotKeys &hotKeys = (*m_services)->hotKeys();
        hotKeys.setHotKey(std::nullopt, GlobalHotKeys::Action::turnOffTV);
        hotKeys.setHotKey(std::nullopt, GlobalHotKeys::Action::nextInput);
        // Control and option with the label K are shown as "Ctrl+Alt+K", so the option modifier
        // reads as Alt on this page.
        hotKeys.setHotKey(HotKey{40, ModifierMask::control | ModifierMask::option, "K"},
                          GlobalHotKeys::Action::remoteMode);
        // The rows for the remote keys depend on the selected TV. In the other case no TV is
        // selected at all, and the page still has to show its remaining texts.
        if (remoteKeys)
            store().selectTV(localTV(TVDriverKind::lgWebOS));
        SetupView &view = open(Step::power);
        QCOMPARE(view.pageTexts(), texts);
    }

    // The page is already open when the shortcut is cleared, and its text must change within that
    // call, because nothing is awaited.
    void thePowerPageFollowsTheShortcuts() {
        SetupView &view = open(Step::power);
        QVERIFY(view.pageTexts().contains("Alt+Super+X  Turn off the TV"));
        (*m_services)->hotKeys().setHotKey(std::nullopt, GlobalHotKeys::Action::turnOffTV);
        QVERIFY(view.pageTexts().contains("No shortcut  Turn off the TV"));
    }

    void openAtLogin_data() {
        QTest::addColumn<LoginItemStatus>("after");
        QTest::addColumn<bool>("shown");
        QTest::newRow("registered") << LoginItemStatus::enabled << true;
        QTest::newRow("waits for approval: off again") << LoginItemStatus::requiresApproval << false;
    }
    // The switch has to show the status that results from registering, not the click: if approval
    // is still needed, it goes back to off although register was called once. The fake's answer is
    // set before the click that asks for it.
    void openAtLogin() {
        QFETCH(LoginItemStatus, after);
        QFETCH(bool, shown);
        m_loginItems.statusAfterRegister = after;
        SetupView &view = open(Step::power);
        TVSwitch *toggle = view.loginSwitch()->toggle();
        QVERIFY(!toggle->isChecked());
        QCOMPARE(view.loginSwitch()->label()->text(), QString("Open Halvorane at login"));
        toggle->click();
        QCOMPARE(m_loginItems.registerCalls, 1);
        QCOMPARE(toggle->isChecked(), shown);
    }

    // Done on the last step asks for closing once and logs its own line, with no step line, since
    // there is no step to go to.
    void doneCloses() {
        SetupView &view = open(Step::power);
        view.navigationButton("Done")->click();
        QCOMPARE(m_closes, 1);
        QCOMPARE(setupLines(), QStringList{"Setup: done"});
    }

    void theWindow() {
        int closed = 0;
        // No discovery is handed in: the chooser belongs to the first step, which this test
        // doesn't show.
        auto window = std::make_unique<SetupWindowController>(**m_services, Step::volumeKeys, [&] { ++closed; });
        QCOMPARE(window->window()->windowTitle(), QString("Set Up Halvorane"));
        QVERIFY(!window->window()->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!window->window()->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        QCOMPARE(window->view()->step(), Step::volumeKeys);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window->window()));
        QCOMPARE(window->window()->size(), QSize(520, 540));
        // Closed on the volume keys after opening the desktop's settings: the note stays.
        takePermission(false);
        window->view()->pageButton("Open Shortcuts Settings")->click();
        window->window()->close();
        QCOMPARE(closed, 1);
        // Leaving by a move would have stored false. Closing the window isn't a move, so the value
        // survives.
        QCOMPARE((*m_services)->defaults().boolean(awaitsKey), std::optional(true));
        // Right after close() the view may still exist, so the test waits for it to go and doesn't
        // check at once.
        QTRY_VERIFY(!window->view()); // the content goes once closing has finished
        QCOMPARE(setupLines(), (QStringList{"Setup window opened", "Setup window closed"}));
    }
};

// QApplication comes from this macro. The moc file is included below because the class with
// Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestSetupView)
#include "tst_SetupView.moc"
