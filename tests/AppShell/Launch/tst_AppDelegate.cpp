/*
 * Runs AppDelegate's launch and shutdown on fake platform layers and checks what comes out: log
 * lines, stored defaults, registered shortcuts, windows asked for and notices. A test that
 * launches builds a Fixture, puts its defaults and fake states in place and only then calls
 * finishLaunching, because the launch acts on what it finds there. What the delegate takes at
 * construction, the updater and the key-control maker, needs a call to relaunch before that. The
 * static notice texts and the list of available actions are tested without a launch.
 */
#include "AppShell/Launch/AppDelegate.h"
#include "AppShell/Views/Notices/NoticeWindow.h"
#include "AppShell/Views/Remote/RemoteModePanel.h"
#include "AppShell/Views/Remote/RemoteView.h"
#include "support/FakePlatform.h"
#include "support/FakeUPnPRenderer.h"
#include "support/LogCapture.h"
#include "support/RecordingVolumeIndicator.h"
#include "support/RecordingWindows.h"
#include "support/ScriptedRemote.h"
#include "support/TVRecord.h"

#include <QPixmap>
#include <QtTest>

using namespace halvorane;
using namespace halvorane::test;
using Step = SetupView::Step;
using Action = GlobalHotKeys::Action;

// The cecCount column of availableHotKeyActions_data holds this type, so QVariant has to know it.
// The macro specialises a Qt template and must stay at global scope, outside the unnamed
// namespace.
Q_DECLARE_METATYPE(std::optional<int>)

namespace {

// An updater that records what the launch asks of it.
class RecordingUpdater : public AppUpdater {
public:
    // Kept in call order, so a test can compare the sequence as well as the set of calls.
    QStringList calls;
    void start() override { calls << "start"; }
    void checkForUpdates() override { calls << "check"; }
    void setUserInterface(Notices &, Workspace &) override { calls << "user interface"; }
};

// The launch on the fake platform layers, with a fake renderer.
struct Fixture : FakePlatform {
    FakeUPnPRenderer renderer;
    RecordingWindows windows;
    // Declared after renderer and windows, so it is destroyed before them; the fakes of the
    // FakePlatform base outlive it as well.
    std::unique_ptr<AppDelegate> delegate;
    Edition edition;
    bool sandboxed;

    // Read only by relaunch. A test that sets it has to call relaunch again, because the
    // constructor has already built a delegate without it.
    TVStore::MakeKeyControl makeKeyControl;

    // Ends with a delegate in place, so tests can use it without a null check. Its services still
    // wait for finishLaunching.
    explicit Fixture(Edition edition = Edition::direct, bool sandboxed = false)
        : edition(edition), sandboxed(sandboxed) {
        relaunch();
    }
    // A new delegate on the fixture's layers, before its launch.
    void relaunch(AppUpdater *updater = nullptr) {
        // The fixture's maker replaces the one from dependencies() even when no test has set it.
        AppServices::Dependencies layers = dependencies();
        layers.makeKeyControl = makeKeyControl;
        // The new delegate is constructed before the assignment destroys the old one, so for a
        // moment both stand on the same fakes.
        delegate = std::make_unique<AppDelegate>(
            testEnvironment(edition, sandboxed), layers,
            [] {
                // Drawn here so that no image file is needed. A new QPixmap has undefined contents
                // until it is filled.
                QPixmap icon(22, 22);
                icon.fill(Qt::black);
                return QIcon(icon);
            },
            windows.factories(), updater);
    }
    // Lets power work that a test began, such as a hot key's, finish while the fakes still exist:
    // the body runs before any member is destroyed. services() is null in a test that never
    // launched. The result is dropped, so running into the 5 seconds does not fail the test.
    ~Fixture() {
        if (AppServices *services = delegate->services())
            (void)QTest::qWaitFor([services] { return !services->power().isBusy(); }, 5000);
    }
    // Stores the fixture's own renderer as the selected TV, so the launch talks to that fake. Call
    // it before finishLaunching.
    void chooseTV() { defaults.setData("selectedTV", TVRecord(renderer).record().encoded()); }
    // An empty list means that the launch did not ask for the set-up window at all.
    QList<Step> setupRequests() const { return windows.setupSteps; }
};

} // namespace

class TestAppDelegate : public QObject {
    Q_OBJECT
    std::unique_ptr<LogCapture> m_log;

private slots:
    // QtTest calls init and cleanup around every data row, not only around every test function.
    // Each row therefore starts with a log of its own, and records().first() is that row's first
    // line.
    void init() { m_log = std::make_unique<LogCapture>(); }
    void cleanup() { m_log.reset(); }

    // The flag left from an earlier run is set on purpose: without a TV it must not lead to Volume
    // Keys or to a permission request, yet the launch still spends it, from true to false.
    void withoutATVSetUpOpensAtChooseTV() {
        Fixture f;
        f.defaults.setBoolean("setupAwaitsVolumeKeyPermission", true);
        f.delegate->finishLaunching();
        QCOMPARE(f.setupRequests(), QList<Step>{Step::chooseTV});
        QCOMPARE(f.defaults.boolean("setupAwaitsVolumeKeyPermission"), std::optional(false));
        QVERIFY(!f.keyTap.calls.contains("requestListenEventAccess"));
        QVERIFY(!f.keyTap.calls.contains("requestTrust"));
        QCOMPARE(f.delegate->services()->tvStore().status().kind(), TVStore::Status::Kind::notConfigured);
        QVERIFY(m_log->messages("ui").filter("Setup: resuming").isEmpty());
        QVERIFY(f.delegate->statusItem()->trayIcon()->isVisible());
    }

    void withATVTheStatusIsRefreshed() {
        Fixture f;
        // Set before the launch, so the 31 in the status can only have come from the renderer's
        // answer. That answer arrives through the event loop, hence the QTRY below.
        f.renderer.setVolume(31);
        f.chooseTV();
        f.delegate->finishLaunching();
        QVERIFY(f.setupRequests().isEmpty());
        QTRY_COMPARE(f.delegate->services()->tvStore().status(), TVStore::Status::reachable(31, false));
        QCOMPARE(f.renderer.count("GetVolume"), 1);
        // This test never set the flag, so the launch writes false even then; an absent key would
        // compare as an empty optional.
        QCOMPARE(f.defaults.boolean("setupAwaitsVolumeKeyPermission"), std::optional(false));
    }

    void setUpResumesAtVolumeKeysOnlyWithThePermission_data() {
        QTest::addColumn<bool>("granted");
        QTest::newRow("granted") << true;
        QTest::newRow("still missing") << false;
    }
    // Resuming takes the flag, a TV and the permission together. The flag is false afterwards in
    // both rows, so a launch without the permission uses up the resume and the next launch will
    // not try it again.
    void setUpResumesAtVolumeKeysOnlyWithThePermission() {
        QFETCH(bool, granted);
        Fixture f;
        f.keyTap.trusted = granted;
        f.chooseTV();
        f.defaults.setBoolean("setupAwaitsVolumeKeyPermission", true);
        f.delegate->finishLaunching();
        QCOMPARE(f.setupRequests(), granted ? QList<Step>{Step::volumeKeys} : QList<Step>{});
        QCOMPARE(m_log->messages("ui").contains("Setup: resuming at Volume Keys"), granted);
        QCOMPARE(f.defaults.boolean("setupAwaitsVolumeKeyPermission"), std::optional(false));
        // The volume is read once whether or not set-up resumes.
        QTRY_COMPARE(f.renderer.count("GetVolume"), 1);
    }

    void theLaunchLineComesFirstAndAMismatchIsLogged_data() {
        QTest::addColumn<int>("edition");
        QTest::addColumn<bool>("sandboxed");
        QTest::addColumn<QString>("mismatch");
        QTest::addColumn<int>("monitorStarts");
        // The monitor follows the edition alone: 1 start for direct and 0 for appStore, whichever
        // way sandboxed goes. A mismatch is logged as an error and the launch carries on, which is
        // why the mismatched rows still expect their edition's usual count.
        QTest::newRow("direct") << int(Edition::direct) << false << "" << 1;
        QTest::newRow("direct sandboxed")
            << int(Edition::direct) << true << "Sandbox mismatch: edition=direct sandboxed=true" << 1;
        QTest::newRow("store unsandboxed")
            << int(Edition::appStore) << false << "Sandbox mismatch: edition=appStore sandboxed=false" << 0;
        QTest::newRow("store") << int(Edition::appStore) << true << "" << 0;
    }
    void theLaunchLineComesFirstAndAMismatchIsLogged() {
        QFETCH(int, edition);
        QFETCH(bool, sandboxed);
        QFETCH(QString, mismatch);
        QFETCH(int, monitorStarts);
        Fixture f(Edition(edition), sandboxed);
        f.delegate->finishLaunching();
        const auto records = m_log->records();
        QVERIFY(records.first().message.startsWith("Launch: Halvorane 1.0 (1) edition="));
        QCOMPARE(records.first().category, QString("app"));
        QCOMPARE(records.first().type, SystemLog::Type::info);
        // Only errors in the app category count, so an error from another part of the launch does
        // not disturb the comparison. The whole list is compared, which also catches a mismatch
        // logged twice.
        QStringList errors;
        for (const auto &record : records)
            if (record.category == "app" && record.type == SystemLog::Type::error)
                errors << record.message;
        QCOMPARE(errors, mismatch.isEmpty() ? QStringList{} : QStringList{mismatch});
        QCOMPARE(f.trafficLaunches, monitorStarts);
    }

    // The glyphs are joined with commas, and with "and" before the last: three give "⌃⌥T, ⌥⌘M and
    // ⌥⌘X". An empty message in a row stands for no notice at all.
    void failedShortcutsNotice_data() {
        QTest::addColumn<QStringList>("glyphs");
        QTest::addColumn<QString>("message");
        const QString tail =
            " may be used by another app. Quit that app and reopen Halvorane, or choose another shortcut in Settings.";
        QTest::newRow("none") << QStringList{} << "";
        QTest::newRow("one") << QStringList{"⌥⌘M"} << "⌥⌘M" + tail;
        QTest::newRow("two") << QStringList{"⌥⌘M", "⌥⌘X"} << "⌥⌘M and ⌥⌘X" + tail;
        QTest::newRow("three") << QStringList{"⌃⌥T", "⌥⌘M", "⌥⌘X"} << "⌃⌥T, ⌥⌘M and ⌥⌘X" + tail;
    }
    void failedShortcutsNotice() {
        QFETCH(QStringList, glyphs);
        QFETCH(QString, message);
        const auto notice = AppDelegate::failedShortcutsNotice(glyphs, "Halvorane");
        QCOMPARE(notice.has_value(), !message.isEmpty());
        if (notice) {
            QCOMPARE(notice->title, QString("A keyboard shortcut couldn't be set up"));
            QCOMPARE(notice->message, message);
        }
    }

    // Each binding comes in as a finished phrase; the notice only joins the phrases with "and" and
    // closes with a full stop. As above, an empty message means that no notice is returned.
    void desktopBindingsNotice_data() {
        QTest::addColumn<QStringList>("bindings");
        QTest::addColumn<QString>("message");
        const QString head = "This desktop doesn't let apps set up keyboard shortcuts. Add them in the desktop's "
                             "keyboard settings as custom shortcuts: ";
        QTest::newRow("none") << QStringList{} << "";
        QTest::newRow("one") << QStringList{"A to run “a”"} << head + "A to run “a”.";
        QTest::newRow("two") << QStringList{"A to run “a”", "B to run “b”"} << head + "A to run “a” and B to run “b”.";
    }
    void desktopBindingsNotice() {
        QFETCH(QStringList, bindings);
        QFETCH(QString, message);
        const auto notice = AppDelegate::desktopBindingsNotice(bindings);
        QCOMPARE(notice.has_value(), !message.isEmpty());
        if (notice) {
            QCOMPARE(notice->title, QString("A keyboard shortcut couldn't be set up"));
            QCOMPARE(notice->message, message);
        }
    }

    void theLaunchRegistersTheAvailableShortcuts() {
        Fixture f;
        f.chooseTV(); // a renderer: no inputs, no remote keys
        f.delegate->finishLaunching();
        // The ids are the numbers of the actions, the same ones the tests below pass to press().
        // Next input and remote mode are missing because this TV takes no remote keys.
        QCOMPARE(f.hotKeyRegistrar.registeredIDs(), (QList<quint32>{1, 2}));
        QVERIFY(f.delegate->services()->hotKeys().hasHandler());
        QVERIFY(m_log->messages("ui").filter("Notice: ").isEmpty());
    }

    // Held by another app, or on a desktop that takes no shortcuts from apps (the notice then names
    // each shortcut's command line).
    void shortcutsThatFailedAtLaunchAreShownInOneNotice_data() {
        QTest::addColumn<int>("refusal");
        QTest::addColumn<QString>("message");
        QTest::newRow("held by another app")
            << int(HotKeyRegistrar::badAccess)
            << "Alt+Super+M and Alt+Super+X may be used by another app. Quit that app and reopen Halvorane, or "
               "choose another shortcut in Settings.";
        QTest::newRow("no shortcut service")
            << int(HotKeyRegistrar::noShortcutService)
            << "This desktop doesn't let apps set up keyboard shortcuts. Add them in the desktop's keyboard settings "
               "as custom shortcuts: Alt+Super+M to run “halvorane --action switchToMac” and Alt+Super+X to run "
               "“halvorane --action turnOffTV”.";
    }
    // Both rows refuse the same shortcuts; only the refusal code differs, and it alone decides
    // between the two wordings. Two failures must still give one notice.
    void shortcutsThatFailedAtLaunchAreShownInOneNotice() {
        QFETCH(int, refusal);
        QFETCH(QString, message);
        Fixture f;
        f.hotKeyRegistrar.refusal = refusal;
        // Three combinations are held but the message names two, because the launch does not try
        // to register a shortcut whose action this TV lacks.
        f.hotKeyRegistrar.heldElsewhere = {{46, 0x900}, {7, 0x900}, {48, 0x900}}; // next input is not available
        f.chooseTV();
        f.delegate->finishLaunching();
        NoticeWindow *notice = NoticeWindow::current();
        QVERIFY(notice);
        QCOMPARE(notice->view()->title(), QString("A keyboard shortcut couldn't be set up"));
        QCOMPARE(notice->view()->message(), message);
        QCOMPARE(m_log->messages("ui").filter("Notice: ").size(), 1);
        // current() is static and not tied to the fixture, so the window is closed here, lest a
        // later row find this one.
        notice->window()->close();
    }

    // A desktop that refuses a shortcut after the launch (its shortcut service answers later)
    // brings up the same notice then.
    void aShortcutRefusedAfterTheLaunchIsShownThen() {
        Fixture f;
        f.chooseTV();
        f.delegate->finishLaunching();
        // Shows that the launch itself was quiet, so the single notice counted below must come
        // from the later refusal.
        QVERIFY(m_log->messages("ui").filter("Notice: ").isEmpty());
        // Only id 2 fails, so the message names Alt+Super+X alone. This code gives the same
        // wording as a shortcut held by another app, while the desktop's own reason goes to the
        // keys log.
        f.hotKeyRegistrar.failLater(2, HotKeyRegistrar::refusedByDesktop, "The shortcuts were declined on the desktop");
        QTRY_COMPARE(m_log->messages("ui").filter("Notice: ").size(), 1);
        NoticeWindow *notice = NoticeWindow::current();
        QVERIFY(notice);
        QCOMPARE(notice->view()->message(),
                 QString("Alt+Super+X may be used by another app. Quit that app and reopen Halvorane, or choose "
                         "another shortcut in Settings."));
        QVERIFY(m_log->messages("keys").contains("Hot key service: The shortcuts were declined on the desktop"));
        notice->window()->close();
    }

    // The handler's installation fails before any shortcut is tried, so there is no refused
    // shortcut to name. The log line carries the status, -1, and the user sees nothing.
    void withoutAnX11DisplayNoShortcutWorksAndNoNoticeIsShown() {
        Fixture f;
        f.hotKeyRegistrar.installStatus = HotKeyRegistrar::noDisplay;
        f.delegate->finishLaunching();
        QVERIFY(f.hotKeyRegistrar.registeredIDs().isEmpty());
        QVERIFY(m_log->messages("keys").contains("Hot key handler install failed: -1"));
        QVERIFY(m_log->messages("ui").filter("Notice: ").isEmpty());
    }

    // The services come into being in finishLaunching, which is left out here. The action must
    // neither crash nor write a log line.
    void aHotKeyBeforeTheServicesExistDoesNothing() {
        Fixture f;
        f.delegate->handleHotKeyAction(Action::switchToMac);
        QVERIFY(m_log->records().isEmpty());
    }

    void thePowerHotKeysReachThePowerActions_data() {
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("line");
        QTest::newRow("switchToMac") << int(Action::switchToMac) << "Turn on TV & switch to Mac (from hotKey)";
        QTest::newRow("turnOffTV") << int(Action::turnOffTV) << "Turn off TV (from hotKey)";
    }
    void thePowerHotKeysReachThePowerActions() {
        QFETCH(int, action);
        QFETCH(QString, line);
        Fixture f;
        f.delegate->finishLaunching();
        // The press goes in through the registrar rather than handleHotKeyAction, so it also
        // proves that the launch connected the handler. The line is looked for at once, so it has
        // to be logged before press() returns.
        QCOMPARE(f.hotKeyRegistrar.press(HotKeyID{GlobalHotKeys::signature, quint32(action)}), 0);
        QVERIFY(m_log->messages("ui").contains(line));
    }

    void theUpdaterIsStartedWithTheNoticesToShowThrough() {
        Fixture f;
        RecordingUpdater updater;
        f.relaunch(&updater);
        f.delegate->finishLaunching();
        // The order matters: the updater must have the notices before it starts, or its first
        // result would have nowhere to show.
        QCOMPARE(updater.calls, (QStringList{"user interface", "start"}));
        QCOMPARE(f.delegate->services()->updater(), &updater);
        // The controls hold the updater as its UpdateCheck base, so the pointer is converted
        // before the comparison.
        QCOMPARE(f.delegate->services()->controls.updater, static_cast<UpdateCheck *>(&updater));
        Fixture without;
        without.delegate->finishLaunching();
        QVERIFY(!without.delegate->services()->updater());
    }

    void theNextInputHotKeySendsTheKeyToTheTV() {
        Fixture f;
        // Filled when the launch asks for a key control. The test keeps a share of it so that it
        // can look at the keys sent.
        std::shared_ptr<ScriptedRemote> roku;
        f.makeKeyControl = [&roku](const TVIdentity &identity) {
            roku = std::make_shared<ScriptedRemote>(identity.host, identity.udn);
            return roku;
        };
        // The constructor's delegate was built with an empty maker; this one gets the maker set
        // above.
        f.relaunch();
        f.defaults.setData("selectedTV", TVRecord(TVDriverKind::roku).record().encoded());
        f.delegate->finishLaunching();
        QCOMPARE(f.hotKeyRegistrar.press(HotKeyID{GlobalHotKeys::signature, quint32(Action::nextInput)}), 0);
        // roku is tested first because it stays null until the maker has run.
        QTRY_VERIFY(roku && roku->sent.contains(TVRemoteKey::Plain::nextInput));
    }

    void theRemoteModeHotKeyToggles() {
        Fixture f;
        f.makeKeyControl = [](const TVIdentity &identity) {
            return std::make_shared<ScriptedRemote>(identity.host, identity.udn);
        };
        f.relaunch();
        f.defaults.setData("selectedTV", TVRecord(TVDriverKind::roku).record().encoded());
        f.delegate->finishLaunching();
        const HotKeyID remoteMode{GlobalHotKeys::signature, quint32(Action::remoteMode)};
        f.hotKeyRegistrar.press(remoteMode);
        QVERIFY(f.delegate->services()->remoteMode().isOpen());
        f.hotKeyRegistrar.press(remoteMode);
        QVERIFY(!f.delegate->services()->remoteMode().isOpen());
        // The pattern takes "Remote mode on" and "Remote mode off" but no other line that begins
        // with "Remote mode". Two matches mean one line for each press.
        QCOMPARE(m_log->messages("ui").filter(QRegularExpression("^Remote mode o(n|ff)")).size(), 2);
    }

    // The switch the panel's "Remote" row turns is the launch's remote mode, and it shows the drawn
    // on-screen remote.
    void thePanelsRemoteSwitchOpensTheDrawnRemote() {
        Fixture f;
        f.makeKeyControl = [](const TVIdentity &identity) {
            return std::make_shared<ScriptedRemote>(identity.host, identity.udn);
        };
        f.relaunch();
        f.defaults.setData("selectedTV", TVRecord(TVDriverKind::roku).record().encoded());
        f.delegate->finishLaunching();
        RemoteModeSwitch *remoteSwitch = f.delegate->services()->controls.remoteMode;
        // The panel must turn the very object the hot key toggles; with a second one the two could
        // disagree about whether remote mode is open.
        QCOMPARE(remoteSwitch, static_cast<RemoteModeSwitch *>(&f.delegate->services()->remoteMode()));
        remoteSwitch->enterRemoteMode();
        QVERIFY(remoteSwitch->isOpen());
        // The cast is not checked at run time. It holds only as long as the launch makes its panel
        // a RemoteModePanel.
        auto *panel = static_cast<RemoteModePanel *>(f.delegate->services()->remoteMode().panel());
        QVERIFY(panel->window()->findChild<RemoteView *>());
        remoteSwitch->exitRemoteMode();
        QVERIFY(m_log->messages("ui").filter("not available yet").isEmpty());
    }

    void shutdownStopsTheMonitorAndTheTapThenLogsQuit() {
        Fixture f;
        f.delegate->finishLaunching();
        QVERIFY(f.delegate->services()->keyTap().isRunning());
        f.delegate->applicationWillTerminate();
        QCOMPARE(f.traffic->terminations, 1);
        QVERIFY(!f.delegate->services()->keyTap().isRunning());
        // Being last is the point: a line in the app category after Quit would fail here.
        QCOMPARE(m_log->messages("app").last(), QString("Quit"));
    }

    // The two halves are independent. A CEC count of 0 removes the power actions, while an unknown
    // count keeps them, as the second row shows without any TV. A Roku adds next input and remote
    // mode whatever the count is, so no CEC with a Roku leaves just those two. A driver of -1
    // stands for no TV.
    void availableHotKeyActions_data() {
        QTest::addColumn<std::optional<int>>("cecCount");
        QTest::addColumn<int>("driver");
        QTest::addColumn<QList<Action>>("actions");
        QTest::newRow("no CEC, no TV") << std::optional(0) << -1 << QList<Action>{};
        QTest::newRow("unknown CEC, no TV")
            << std::optional<int>() << -1 << QList<Action>{Action::switchToMac, Action::turnOffTV};
        QTest::newRow("CEC, UPnP TV") << std::optional(1) << int(TVDriverKind::upnp)
                                      << QList<Action>{Action::switchToMac, Action::turnOffTV};
        QTest::newRow("CEC, Roku") << std::optional(1) << int(TVDriverKind::roku)
                                   << QList<Action>{Action::switchToMac, Action::turnOffTV, Action::nextInput,
                                                    Action::remoteMode};
        QTest::newRow("no CEC, Roku") << std::optional(0) << int(TVDriverKind::roku)
                                      << QList<Action>{Action::nextInput, Action::remoteMode};
    }
    void availableHotKeyActions() {
        QFETCH(std::optional<int>, cecCount);
        QFETCH(int, driver);
        QFETCH(QList<Action>, actions);
        // Its delegate is never launched. The fixture only lends its fakes and defaults to the
        // AppServices built below, which is declared later and so destroyed first.
        Fixture f;
        f.cec.lookup.count = cecCount;
        if (driver >= 0) {
            f.defaults.setData("selectedTV", TVRecord(f.renderer).driver(TVDriverKind(driver)).record().encoded());
        }
        AppServices services(
            testEnvironment(), f.notices, [](TVStore &) { return std::make_unique<RecordingVolumeIndicator>(); }, {},
            f.dependencies());
        QCOMPARE(services.availableHotKeyActions(), HotKeyActions(actions.begin(), actions.end()));
    }
};

// The launch makes windows and a tray icon, which need the QApplication that QTEST_MAIN creates
// when Qt Widgets is linked.
QTEST_MAIN(TestAppDelegate)
#include "tst_AppDelegate.moc"
