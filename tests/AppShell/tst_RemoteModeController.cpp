/*
 * Presses keys on a recording panel and checks what arrives at scripted devices, what is logged
 * and when remote mode opens, closes or comes back. A press goes from the panel to the controller
 * and on through the key sender to the TV's scripted remote; while typing it also goes to two
 * typists, which write their calls into string lists. Sending and typing finish later, so tests
 * wait through received() and typistsDone() before they compare. A TV with remote keys has to be
 * chosen before remote mode is entered, or no panel is made. Most tests use the fixture's own
 * controller, two use the one inside the service graph.
 */
#include "AppShell/AppServices.h"
#include "AppShell/RemoteModeController.h"
#include "support/FakeFrontApplication.h"
#include "support/FakePlatform.h"
#include "support/FakeScreenSaver.h"
#include "support/LogCapture.h"
#include "support/ManualClock.h"
#include "support/RecordingRemotePanel.h"
#include "support/RecordingVolumeIndicator.h"
#include "support/ScriptedRemote.h"
#include "support/ScriptedTypingRemote.h"
#include "support/TVRecord.h"

#include <QtTest>

using namespace halvorane;
using namespace halvorane::test;
using namespace std::chrono_literals;
using Plain = TVRemoteKey::Plain;
using Notice = ScreenSaver::Notice;

// A type has to be known to Qt's meta-type system before it can be a column of test data.
Q_DECLARE_METATYPE(std::optional<TVRemoteKey>)
Q_DECLARE_METATYPE(VirtualKeyEvent)

namespace {

// One bit each, so that several could be combined in one event.
constexpr quint32 control = 0x1000, option = 0x800, shift = 0x200, command = 0x100;

// Gives the event the same text with and without modifiers, and its lower case as the unmodified
// text: "A" with Shift has "a" there. Left empty, the text stands for keys that make none, such as
// the arrows.
VirtualKeyEvent key(quint16 keyCode, QString characters = {}, quint32 modifiers = 0, bool repeat = false) {
    VirtualKeyEvent event;
    event.keyCode = keyCode;
    event.modifiers = modifiers;
    event.characters = characters;
    event.charactersIgnoringModifiers = characters;
    event.unmodifiedCharacters = characters.toLower();
    event.isRepeat = repeat;
    return event;
}

// Remote mode over the services on fake layers: a recording panel, the TV's keys arriving at the
// store's scripted key-volume controller, and two typists typing into scripted devices.
struct Fixture : FakePlatform {
    ManualClock clock;
    FakeScreenSaver modeScreenSaver; // the graph's remote mode follows the platform's screen saver
    FakeFrontApplication front;
    // Shared with the store, so a test can hold back or read a remote that the store is using. The
    // newest entry belongs to the TV chosen last.
    QList<std::shared_ptr<ScriptedRemote>> tvRemotes;
    // Takes the panels of both controllers. A deleted panel leaves a null entry, so the size still
    // tells how often one was made.
    QList<QPointer<RecordingRemotePanel>> panels;
    // Empty means that there is no screen. It is read through a lambda, so a test can change it
    // after construction.
    std::optional<QRect> screen = QRect(0, 0, 1280, 800);
    std::unique_ptr<AppServices> services;

    // Shared because each typing run gets a new scripted device: the calls of successive runs end
    // up in one list, in order.
    std::shared_ptr<QStringList> tvTyped = std::make_shared<QStringList>();
    std::shared_ptr<QStringList> boxTyped = std::make_shared<QStringList>();
    // When false, the second typist finds no device to type into. It is asked for on each lookup,
    // so it can be changed after construction.
    bool boxTypes = true;
    // Refers to objects inside services, so it is declared later and has to be gone before them.
    std::unique_ptr<RemoteModeController> remote;

    Fixture() {
        AppServices::Dependencies layers = dependencies(clock, front);
        layers.makeKeyControl = [this](const TVIdentity &identity) -> std::shared_ptr<VolumeKeyControl> {
            // A TV of another kind gets no key control, and that is what makes the UPnP TV one
            // without remote keys.
            if (identity.driver != TVDriverKind::androidTV && identity.driver != TVDriverKind::roku)
                return nullptr;
            tvRemotes.append(std::make_shared<ScriptedRemote>(identity.host, identity.udn, QStringList{identity.host}));
            return tvRemotes.last();
        };
        services = std::make_unique<AppServices>(
            testEnvironment(), notices, [](TVStore &) { return std::make_unique<RecordingVolumeIndicator>(); },
            RecordingRemotePanel::maker(&panels), layers);
        // The order matters to the tests: index 0 types into the TV and fills tvTyped, index 1
        // types into the box and fills boxTyped.
        QList<BoxTypist *> typists{
            new BoxTypist([this] { return target("Living Room", tvTyped); }, notices),
            new BoxTypist([this] { return boxTypes ? target("Shield", boxTyped) : std::nullopt; }, notices),
        };
        // A second controller beside the graph's own, on the same store, key sender and power
        // actions. Its separate screen saver keeps a notice sent by a test from reaching both.
        remote = std::make_unique<RemoteModeController>(
            services->tvStore(), services->keySender(), typists, services->hotKeys(), services->remoteKeys(),
            services->power(), services->cec(), services->keyRouter(), "Halvorane",
            RemoteModeDependencies{defaults, idle, clock, modeScreenSaver, front, RecordingRemotePanel::maker(&panels),
                                   [this] { return screen; }});
        remote->observeScreenSaverAndLock();
    }
    // The controller goes first, while the services it uses still exist. Then a send in progress
    // gets up to 5 s to end, so that it doesn't run on into fakes that are being destroyed.
    ~Fixture() {
        remote.reset();
        (void)QTest::qWaitFor([this] { return !services->keySender().isSending(); }, 5000);
    }

    static std::optional<BoxTypist::Target> target(const QString &name, std::shared_ptr<QStringList> calls) {
        return BoxTypist::Target{name, std::make_shared<ScriptedTypingRemote>("127.0.0.7", calls),
                                 []() -> QCoro::Task<bool> { co_return false; }};
    }
    // Chooses a TV of that kind; a key-volume TV's controller is made at once.
    void choose(TVDriverKind driver) {
        services->tvStore().selectTV(TVRecord(driver).host("127.0.0.3"));
        // Asking for the remote here makes the store create it, so tvRemotes.last() is valid as
        // soon as this returns.
        services->tvStore().keyRemote();
    }
    // Valid only once remote mode has been entered: before that the list is empty and has no last
    // entry.
    RecordingRemotePanel &panel() { return *panels.last(); }
    // The keys the TV received, once the sender is done.
    QList<TVRemoteKey> received() {
        // A timeout only warns, because the QVERIFY macros return without a value and can't be
        // used here. The caller's comparison then fails on what has arrived so far.
        if (!QTest::qWaitFor([this] { return !services->keySender().isSending(); }, 5000))
            qWarning("the key sender did not finish");
        // The list grows over the whole life of the remote, so a second call returns the earlier
        // keys as well.
        return tvRemotes.isEmpty() ? QList<TVRemoteKey>{} : tvRemotes.last()->sent;
    }
    // On a timeout the macro leaves this helper, not the test: the failure is recorded, but the
    // caller goes on.
    void typistsDone() { QTRY_VERIFY(!remote->typists().at(0)->isBusy() && !remote->typists().at(1)->isBusy()); }
};

} // namespace

class TestRemoteModeController : public QObject {
    Q_OBJECT
    LogCapture m_log;

private slots:
    // One capture serves the whole class, so it is emptied before each function and data row.
    // Without that, last() and the line counts would see earlier tests.
    void init() { m_log.clear(); }

    // Tries it first without a TV and then with one that has no key control. Both attempts have to
    // end without a panel and without a log line.
    void remoteModeNeedsATVWithRemoteKeys() {
        Fixture f;
        f.remote->enterRemoteMode();
        f.choose(TVDriverKind::upnp);
        f.remote->enterRemoteMode();
        QVERIFY(f.panels.isEmpty());
        QVERIFY(!f.remote->isOpen());
        QVERIFY(m_log.messages("ui").filter("Remote mode").isEmpty());
    }

    void entering() {
        Fixture f;
        f.choose(TVDriverKind::roku);
        f.remote->enterRemoteMode();
        QVERIFY(f.remote->isOpen());
        // The panel goes to the upper right: x = 1280 - 224 - 24 = 1032 leaves 24 between its
        // right edge and the screen's, and y is 10.
        QCOMPARE(f.panel().position, std::optional(QPoint(1280 - 224 - 24, 10)));
        QCOMPARE(f.panel().frontings, 1);
        QCOMPARE(m_log.messages("ui"), (QStringList{"Remote mode on: Living Room, window 224x300, screen 1280x800",
                                                    "Remote mode has the keyboard"}));
        const RemoteViewFields &fields = f.panel().fields;
        // Compares addresses: the view has to read the controller's own state, since a copy would
        // stop following it.
        QCOMPARE(fields.state, &f.remote->state());
        QCOMPARE(fields.exitKey, std::optional<QString>("Alt+Super+K"));
        QCOMPARE(fields.appName, QString("Halvorane"));
        QVERIFY(fields.canControlPower);
        QCOMPARE(fields.typists, f.remote->typists());
        QVERIFY(!f.remote->state().isTyping());
    }

    void withoutAScreenThePanelStaysWhereItIs() {
        Fixture f;
        f.screen.reset();
        f.cec.lookup.count = 0;
        // The graph was built before the count was changed, so it has to look again before it
        // knows that there is no device.
        f.services->cec().refreshHardwareCount();
        f.services->hotKeys().setHotKey(std::nullopt, GlobalHotKeys::Action::remoteMode);
        f.choose(TVDriverKind::roku);
        f.remote->enterRemoteMode();
        QVERIFY(!f.panel().position);
        QCOMPARE(m_log.messages("ui").filter("Remote mode on"),
                 QStringList{"Remote mode on: Living Room, window 224x300, screen 0x0"});
        QVERIFY(!f.panel().fields.canControlPower);
        QVERIFY(!f.panel().fields.exitKey);
    }

    // The order of the rules: Esc, a digit (before the key map), the key map; modifiers other than
    // Shift ignore the key; only arrows repeat; a key the TV lacks is neither sent nor lit.
    void theKeys_data() {
        // The driver travels as an int and is cast back in the test.
        QTest::addColumn<int>("driver");
        QTest::addColumn<VirtualKeyEvent>("event");
        QTest::addColumn<std::optional<TVRemoteKey>>("sent");
        const int roku = int(TVDriverKind::roku), android = int(TVDriverKind::androidTV);
        using Key = std::optional<TVRemoteKey>;
        QTest::newRow("Esc") << roku << key(53) << Key(Plain::back);
        QTest::newRow("5") << android << key(23, "5") << Key(TVRemoteKey::digit(5));
        QTest::newRow("keypad 7") << android << key(89, "7") << Key(TVRemoteKey::digit(7));
        // A digit on a Roku ends here: it is recognised as a digit, finds no such key on the TV
        // and isn't passed on to anything else.
        QTest::newRow("5 on a Roku: no digit keys") << roku << key(23, "5") << Key();
        QTest::newRow("a digit before the key map: shifted 1 of another layout")
            << android << key(18, "1", shift) << Key(TVRemoteKey::digit(1));
        QTest::newRow("Return") << roku << key(36) << Key(Plain::ok);
        QTest::newRow("Return repeating") << roku << key(36, {}, 0, true) << Key();
        QTest::newRow("Right repeating") << roku << key(124, {}, 0, true) << Key(Plain::right);
        QTest::newRow("Shift Left") << roku << key(123, {}, shift) << Key(Plain::rewind);
        QTest::newRow("Shift Right") << roku << key(124, {}, shift) << Key(Plain::fastForward);
        QTest::newRow("H") << roku << key(4, "h") << Key(Plain::home);
        QTest::newRow("R on a Roku: no red key") << roku << key(15, "r") << Key();
        QTest::newRow("R on an Android TV") << android << key(15, "r") << Key(Plain::red);
        QTest::newRow("Command H") << roku << key(4, "h", command) << Key();
        QTest::newRow("Option Left") << roku << key(123, {}, option) << Key();
        // The modifiers are looked at before the digit rule, otherwise this would count as a plain
        // 5.
        QTest::newRow("Control 5") << roku << key(23, "5", control) << Key();
        // Tab alone starts typing, so the test also checks that typing stays off after this row.
        QTest::newRow("Command Tab") << android << key(48, {}, command) << Key();
        QTest::newRow("an unassigned key") << roku << key(12, "q") << Key();
    }
    void theKeys() {
        QFETCH(int, driver);
        QFETCH(VirtualKeyEvent, event);
        QFETCH(std::optional<TVRemoteKey>, sent);
        Fixture f;
        // Puts blue on key 18 with Shift, the very key that the shifted 1 row presses. That row
        // expects digit 1, so it would fail if the key map were asked before the digit rule.
        f.services->remoteKeys().assign(RemoteKeyPress{18, true, "!"}, "Shift+1", RemoteCommand::blue);
        f.choose(TVDriverKind(driver));
        f.remote->enterRemoteMode();
        f.panel().press(event);
        QCOMPARE(f.received(), sent ? QList<TVRemoteKey>{*sent} : QList<TVRemoteKey>{});
        // The held keys map a key code to the TV key it sent. textEnd stands for "not held" on
        // both sides of the comparison, which works because no row sends it.
        QCOMPARE(f.remote->state().held().value(event.keyCode, Plain::textEnd), sent.value_or(Plain::textEnd));
        QVERIFY(!f.remote->state().isTyping());
        f.panel().lift(event);
        QVERIFY(f.remote->state().held().isEmpty());
    }

    void holdingAnArrowRepeatsItHoldingReturnDoesNot() {
        Fixture f;
        f.choose(TVDriverKind::roku);
        f.remote->enterRemoteMode();
        f.panel().press(key(124));
        f.panel().press(key(124, {}, 0, true));
        f.panel().press(key(124, {}, 0, true));
        f.panel().press(key(36));
        f.panel().press(key(36, {}, 0, true));
        // The first press and two repeats give three rights, and Return counts once. Equal keys
        // waiting in the sender must not be merged, or holding an arrow would move too few steps.
        QCOMPARE(f.received(), (QList<TVRemoteKey>{Plain::right, Plain::right, Plain::right, Plain::ok}));
    }

    void tabStartsTyping() {
        Fixture f;
        f.choose(TVDriverKind::androidTV);
        f.remote->enterRemoteMode();
        f.panel().press(key(48));
        QVERIFY(f.remote->state().isTyping());
        QVERIFY(m_log.messages("ui").contains("Remote mode: typing"));
        f.typistsDone();
        QCOMPARE(f.remote->typists().at(0)->status(),
                 std::optional<QString>("Typing into the text box on Living Room."));
        // One start of typing leaves two textField calls on the scripted device. Later tests count
        // on this pair at the head of each run.
        QCOMPARE(*f.tvTyped, (QStringList{"textField", "textField"}));
    }

    // The time since the last input tells the cases apart: 0.2 s and 0.3 s mean that the user went
    // elsewhere, 2.46 s counts as closing for idleness. An empty front app reads "none" if the
    // desktop can tell and "unknown" if it can't.
    void losingTheKeyboard_data() {
        QTest::addColumn<double>("idle");
        QTest::addColumn<std::optional<QString>>("front");
        QTest::addColumn<bool>("frontKnown");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("idleClose");
        QTest::newRow("a click") << 0.2 << std::optional<QString>("Firefox") << true
                                 << "Remote mode lost the keyboard: last input 0,2 s ago, front app Firefox" << false;
        QTest::newRow("idle") << 2.46 << std::optional<QString>() << true
                              << "Remote mode lost the keyboard: last input 2,5 s ago, front app none" << true;
        QTest::newRow("a desktop that does not tell") << 0.3 << std::optional<QString>() << false
                                                      << "Remote mode lost the keyboard: last input 0,3 s ago, "
                                                         "front app unknown"
                                                      << false;
    }
    void losingTheKeyboard() {
        QFETCH(double, idle);
        QFETCH(std::optional<QString>, front);
        QFETCH(bool, frontKnown);
        QFETCH(QString, line);
        QFETCH(bool, idleClose);
        // German writes a decimal comma, so the line shows that the number follows the locale and
        // is rounded to one digit: 2.46 becomes "2,5".
        QLocale::setDefault(QLocale(QLocale::German));
        Fixture f;
        f.choose(TVDriverKind::roku);
        f.remote->enterRemoteMode();
        f.panel().press(key(124));
        f.idle.seconds = idle;
        f.front.name = front;
        f.front.known = frontKnown;
        f.panel().loseKeyboard();
        // Put back before the first check, because a failing check returns at once and would leave
        // the German locale to the tests that follow.
        QLocale::setDefault(QLocale::c());
        QVERIFY(!f.remote->isOpen());
        QVERIFY(f.panels.last()->closed);
        // The arrow pressed above was never lifted. Its release goes to another window now, so
        // closing has to clear it or it would stay lit.
        QVERIFY(f.remote->state().held().isEmpty());
        QVERIFY(m_log.messages("ui").contains(line));
        QCOMPARE(m_log.messages("ui").last(), QString("Remote mode off"));
        QCOMPARE(f.remote->idleCloseTime().has_value(), idleClose);
        // A closed panel that still reports the loss changes nothing.
        f.panels.last()->loseKeyboard();
        QCOMPARE(m_log.messages("ui").filter("lost the keyboard").size(), 1);
    }

    // When the screen saver or a lock takes the keyboard remote mode comes back once both are
    // over: it was on, or it closed for idleness with no input since; an explicit exit cancels.
    void theScreenSaverAndTheLock_data() {
        // A story is a list of steps carried out in order, and each row ends at the moment when
        // remote mode may come back.
        QTest::addColumn<QString>("story");
        QTest::addColumn<bool>("comesBack");
        QTest::newRow("on when the screen saver starts") << "on saver close stop" << true;
        QTest::newRow("closed for idleness, no input since") << "on idle saver stop" << true;
        QTest::newRow("closed for idleness, input since") << "on idle input saver stop" << false;
        QTest::newRow("closed by a click") << "on click saver stop" << false;
        QTest::newRow("an exit between") << "on saver close exit stop" << false;
        QTest::newRow("saver and lock: both must end") << "on saver lock close stop wait unlock" << true;
        QTest::newRow("a lock alone") << "on lock close unlock" << true;
    }
    void theScreenSaverAndTheLock() {
        QFETCH(QString, story);
        QFETCH(bool, comesBack);
        Fixture f;
        f.choose(TVDriverKind::roku);
        for (const QString &step : story.split(' ')) {
            if (step == "on")
                f.remote->enterRemoteMode();
            else if (step == "saver")
                f.modeScreenSaver.notify(Notice::screenSaverStarted);
            else if (step == "stop")
                f.modeScreenSaver.notify(Notice::screenSaverStopped);
            else if (step == "lock")
                f.modeScreenSaver.notify(Notice::screenLocked);
            else if (step == "unlock")
                f.modeScreenSaver.notify(Notice::screenUnlocked);
            else if (step == "close" || step == "click" || step == "idle") {
                // "close" and "idle" do the same here, with the last input 5 s ago. What differs
                // is whether a screen saver or lock notice came before them in the story.
                f.idle.seconds = step == "click" ? 0.1 : 5;
                f.panel().loseKeyboard();
                f.clock.advance(10s);
                // The idle time grows by the same 10 s as the clock, from 5 to 15 or from 0.1 to
                // 10.1, which means that there was no input since the close.
                f.idle.seconds = step == "click" ? 10.1 : 15;
            } else if (step == "input") {
                // 2 s of idle time when the close was 10 s ago puts the last input 8 s after the
                // close. The user has been active since, so remote mode must stay away.
                f.idle.seconds = 2;
            } else if (step == "exit") {
                // Remote mode is already closed at this step in the story, so what the exit has to
                // do is cancel the return.
                f.remote->exitRemoteMode();
            } else if (step == "wait") {
                // The screen saver has stopped but the lock still holds: one of the two ending
                // isn't enough.
                QVERIFY(!f.remote->isOpen());
            }
        }
        QCOMPARE(f.remote->isOpen(), comesBack);
        QCOMPARE(m_log.messages("ui").contains("Remote mode back after the screen saver or lock"), comesBack);
        // Coming back makes a new panel, it doesn't show the closed one again.
        QCOMPARE(f.panels.size(), comesBack ? 2 : 1);
        QVERIFY(!f.remote->reopensWhenScreenReturns());
    }

    void theScreensNoticesAreLogged() {
        Fixture f;
        f.choose(TVDriverKind::roku);
        f.remote->enterRemoteMode();
        f.modeScreenSaver.notify(Notice::screenLocked);
        // Exits between the two notices, so that the lines show the state at the time of each
        // notice.
        f.remote->exitRemoteMode();
        f.modeScreenSaver.notify(Notice::screenUnlocked);
        QCOMPARE(m_log.messages("ui").filter("Screen: "),
                 (QStringList{"Screen: com.apple.screenIsLocked, remote mode on",
                              "Screen: com.apple.screenIsUnlocked, remote mode off"}));
    }

    void keepingTheScreenAwake() {
        Fixture f;
        f.choose(TVDriverKind::roku);
        f.remote->enterRemoteMode();
        QCOMPARE(f.modeScreenSaver.awake, 0);
        f.remote->setKeepsScreenAwake(true);
        // Turning the setting on while remote mode is open takes effect at once. The count of 1
        // also shows that the screen is held awake once, not several times.
        QCOMPARE(f.modeScreenSaver.awake, 1);
        QCOMPARE(f.modeScreenSaver.reasons, QStringList{"Remote mode is on"});
        QCOMPARE(f.defaults.boolean("remoteModeKeepsScreenAwake"), std::optional(true));
        f.remote->exitRemoteMode();
        QCOMPARE(f.modeScreenSaver.awake, 0);
        f.remote->enterRemoteMode();
        // The setting outlives the exit, so entering again keeps the screen awake without setting
        // it anew.
        QCOMPARE(f.modeScreenSaver.awake, 1);
        f.remote->setKeepsScreenAwake(false);
        QCOMPARE(f.modeScreenSaver.awake, 0);
        // Two filtered lists joined, so the lines are not in the order of time: first those with
        // "awake", then those about sleeping again.
        QCOMPARE(m_log.messages("ui").filter("awake") + m_log.messages("ui").filter("sleep again"),
                 (QStringList{"Remote mode keeps the screen awake: true", "Remote mode: screen kept awake",
                              "Remote mode: screen kept awake", "Remote mode keeps the screen awake: false",
                              "Remote mode: screen may sleep again", "Remote mode: screen may sleep again"}));
    }

    void theViewsActions() {
        Fixture f;
        f.choose(TVDriverKind::roku);
        f.remote->enterRemoteMode();
        // A copy, so that the actions can still be called below when the controller no longer
        // exists.
        RemoteActions actions = f.panel().fields.actions;
        actions.press(Plain::home);
        QCOMPARE(f.received(), QList<TVRemoteKey>{Plain::home});
        actions.toggleTyping();
        QVERIFY(f.remote->state().isTyping());
        actions.toggleTyping();
        QVERIFY(!f.remote->state().isTyping());
        actions.close();
        QVERIFY(!f.remote->isOpen());
        f.remote->enterRemoteMode();
        // Entering again made a new panel, so the action is taken from that one.
        f.panel().fields.actions.powerOff();
        QVERIFY(!f.remote->isOpen());
        QVERIFY(m_log.messages("ui").contains("Turn off TV (from remote)"));
        // The turn-off has to finish before the controller is reset, so that the calls below meet
        // no action still running.
        QTRY_VERIFY(!f.services->power().isBusy());
        // Once remote mode is gone the actions do nothing.
        f.remote.reset();
        actions.press(Plain::up);
        actions.close();
        actions.toggleTyping();
        // Still the one key from the start: the press on the kept copy of the actions reached
        // nobody.
        QCOMPARE(f.received(), QList<TVRemoteKey>{Plain::home});
    }

    void aTVThatLosesItsRemoteKeysClosesRemoteMode() {
        Fixture f;
        f.services->hotKeys().installHandler();
        f.choose(TVDriverKind::roku);
        // Shortcuts 3 and 4 are registered only while the TV has remote keys. 1 and 2 stay
        // registered when the TV changes.
        QCOMPARE(f.hotKeyRegistrar.registeredIDs(), (QList<quint32>{1, 2, 3, 4}));
        // The graph's own controller, not the fixture's: this is about the graph reacting to the
        // change of TV.
        RemoteModeController &graphRemote = f.services->remoteMode();
        graphRemote.enterRemoteMode();
        QVERIFY(graphRemote.isOpen());
        f.choose(TVDriverKind::upnp);
        QVERIFY(!graphRemote.isOpen());
        QCOMPARE(f.hotKeyRegistrar.registeredIDs(), (QList<quint32>{1, 2}));
    }

    // The windows reach remote mode and the shortcuts' texts through the graph's control services.
    void theWindowsReachRemoteModeAndTheShortcuts() {
        Fixture f;
        f.choose(TVDriverKind::roku);
        const ControlServices &controls = f.services->controls;
        // The cast to the base class gives both sides the same pointer type, which QCOMPARE needs.
        QCOMPARE(controls.remoteMode, static_cast<RemoteModeSwitch *>(&f.services->remoteMode()));
        QVERIFY(!controls.updater);
        controls.remoteMode->enterRemoteMode();
        QVERIFY(f.services->remoteMode().isOpen());
        controls.remoteMode->exitRemoteMode();
        QVERIFY(!f.services->remoteMode().isOpen());
        QCOMPARE(controls.hotKeys->displayString(GlobalHotKeys::Action::remoteMode),
                 std::optional<QString>("Alt+Super+K"));
        f.services->hotKeys().setHotKey(std::nullopt, GlobalHotKeys::Action::remoteMode);
        QCOMPARE(controls.hotKeys->displayString(GlobalHotKeys::Action::remoteMode), std::nullopt);
    }

    // ---- Typing ----

    void typingAndDeleting() {
        Fixture f;
        f.choose(TVDriverKind::androidTV);
        f.remote->enterRemoteMode();
        f.panel().press(key(48));
        // Holds the first send open, so that the texts typed next gather behind it in the sender.
        f.tvRemotes.last()->holds = true;
        f.panel().press(key(0, "a"));
        f.panel().press(key(11, "b"));
        f.panel().press(key(51));
        QCOMPARE(f.remote->state().text(), QString("a"));
        // Cleared before the release, or the next text would be held in its turn and received()
        // would wait in vain.
        f.tvRemotes.last()->holds = false;
        f.tvRemotes.last()->release();
        // "ab" waited behind "a" and was replaced by the newer text.
        QCOMPARE(f.received(), (QList<TVRemoteKey>{TVRemoteKey::text("a"), TVRemoteKey::text("a")}));
        f.typistsDone();
        // The typists get each keystroke as a step of its own, while the TV gets the whole text
        // each time. So nothing is dropped here, and "insert b" is followed by its delete.
        const QStringList typed{"textField", "textField", "insert a", "insert b", "delete"};
        QCOMPARE(*f.tvTyped, typed);
        QCOMPARE(*f.boxTyped, typed);
    }

    void deletingWithNoTextStillDeletesOnTheDevices() {
        Fixture f;
        f.choose(TVDriverKind::androidTV);
        f.remote->enterRemoteMode();
        f.panel().press(key(48));
        f.panel().press(key(51));
        // The text was empty and stays so, and the TV gets nothing. The devices still get the
        // delete, since their text box may hold text that was there before typing began.
        QVERIFY(f.received().isEmpty());
        f.typistsDone();
        QCOMPARE(f.tvTyped->last(), QString("delete"));
        QCOMPARE(f.boxTyped->last(), QString("delete"));
    }

    // Each row is an "a" followed by one visible character made of several code units: four for
    // the thumb with its skin tone, eight for the family with its two joiners, two for the
    // accented e. Removing a single unit would leave a broken remainder.
    void aCombinedCharacterIsDeletedWhole_data() {
        QTest::addColumn<QString>("typed");
        QTest::newRow("thumbs up with a skin tone") << QString::fromUtf8("a👍🏽");
        QTest::newRow("a family") << QString::fromUtf8("a👨‍👩‍👧");
        QTest::newRow("e with a combining accent") << QString::fromUtf8("ae\u0301");
    }
    void aCombinedCharacterIsDeletedWhole() {
        QFETCH(QString, typed);
        Fixture f;
        f.choose(TVDriverKind::androidTV);
        f.remote->enterRemoteMode();
        f.panel().press(key(48));
        f.panel().press(key(0, typed.left(1)));
        f.panel().press(key(1, typed.mid(1)));
        QCOMPARE(f.remote->state().text(), typed);
        f.panel().press(key(51));
        QCOMPARE(f.remote->state().text(), QString("a"));
        // After a delete the TV is sent the whole remaining text.
        QCOMPARE(f.received().last(), TVRemoteKey::text("a"));
    }

    void returnEndsTheTextEscAndTabLeaveWithoutIt_data() {
        QTest::addColumn<int>("keyCode");
        QTest::addColumn<bool>("submits");
        QTest::newRow("Return") << 36 << true;
        QTest::newRow("keypad Enter") << 76 << true;
        QTest::newRow("Esc") << 53 << false;
        QTest::newRow("Tab") << 48 << false;
    }
    void returnEndsTheTextEscAndTabLeaveWithoutIt() {
        QFETCH(int, keyCode);
        QFETCH(bool, submits);
        Fixture f;
        f.choose(TVDriverKind::androidTV);
        f.remote->enterRemoteMode();
        f.panel().press(key(48));
        f.panel().press(key(0, "a"));
        f.panel().press(key(quint16(keyCode)));
        QVERIFY(!f.remote->state().isTyping());
        QVERIFY(m_log.messages("ui").contains("Remote mode: typing done"));
        // Only a submitted text is ended on the TV. Esc and Tab leave the text as typed, without
        // confirming it.
        QCOMPARE(f.received().contains(Plain::textEnd), submits);
        QCOMPARE(f.remote->state().text(), QString("a")); // kept until typing starts again
        f.typistsDone();
        QCOMPARE(f.tvTyped->contains("enter"), submits);
        // Holds whether the text was submitted or not: each run of a typist ends by disconnecting
        // from its device.
        QCOMPARE(f.tvTyped->last(), QString("disconnect"));
        QCOMPARE(f.boxTyped->last(), QString("disconnect"));
        QVERIFY(!f.remote->typists().at(0)->status());
    }

    void whatTypesAndWhatDoesNot_data() {
        QTest::addColumn<VirtualKeyEvent>("event");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<TVRemoteKey>>("sent");
        // Option makes a character here, although outside typing a key with Option is ignored.
        // Command and Control type nothing in either case.
        QTest::newRow("a character made with Option")
            << key(0, "å", option) << "å" << QList<TVRemoteKey>{TVRemoteKey::text("å")};
        QTest::newRow("Shift") << key(0, "A", shift) << "A" << QList<TVRemoteKey>{TVRemoteKey::text("A")};
        QTest::newRow("Command V") << key(9, "v", command) << "" << QList<TVRemoteKey>{};
        QTest::newRow("Control A") << key(0, "\x01", control) << "" << QList<TVRemoteKey>{};
        QTest::newRow("a function key") << key(96) << "" << QList<TVRemoteKey>{};
        QTest::newRow("a control character") << key(114, "\x1b") << "" << QList<TVRemoteKey>{};
        // A character from Unicode's private use area, sent for a key without a printable sign. It
        // must not end up in the text.
        QTest::newRow("a function-key character") << key(115, QString(QChar(0xF729))) << "" << QList<TVRemoteKey>{};
        // Arrows keep their meaning while typing: the TV gets the key and the text doesn't change.
        QTest::newRow("an arrow moves on the TV") << key(123) << "" << QList<TVRemoteKey>{Plain::left};
    }
    void whatTypesAndWhatDoesNot() {
        QFETCH(VirtualKeyEvent, event);
        QFETCH(QString, text);
        QFETCH(QList<TVRemoteKey>, sent);
        Fixture f;
        f.choose(TVDriverKind::androidTV);
        f.remote->enterRemoteMode();
        f.panel().press(key(48));
        f.panel().press(event);
        QCOMPARE(f.remote->state().text(), text);
        QCOMPARE(f.received(), sent);
        QVERIFY(f.remote->state().isTyping());
    }

    void closingRemoteModeEndsTheTypistsAndShowsAFailureOnce() {
        Fixture f;
        // Set after the typists were made but before typing starts, which is when the box is
        // looked up.
        f.boxTypes = false;
        f.choose(TVDriverKind::androidTV);
        f.remote->enterRemoteMode();
        f.panel().press(key(48));
        f.typistsDone();
        QVERIFY(!f.remote->typists().at(1)->status());
        // Leaves remote mode in the middle of typing, so the exit has to end the typists' runs
        // itself.
        f.remote->exitRemoteMode();
        f.typistsDone();
        QCOMPARE(f.tvTyped->last(), QString("disconnect"));
        QVERIFY(f.boxTyped->isEmpty());
        // A missing box is no failure worth a notice: its typist stays without status and without
        // calls.
        QVERIFY(f.notices.shown.isEmpty());
        QVERIFY(!f.remote->state().isTyping());
    }

    void aTypingStartWhileTheLastRunStillEndsWaitsBehindIt() {
        Fixture f;
        f.choose(TVDriverKind::androidTV);
        f.remote->enterRemoteMode();
        f.panel().press(key(48));
        f.typistsDone();
        f.panel().press(key(48)); // stop
        // Follows the stop without waiting, so the first run is still ending. In the list the
        // disconnect has to come before the second pair of textField calls, or the new run would
        // lose its connection to the old one's end.
        f.panel().press(key(48)); // start again
        f.typistsDone();
        QCOMPARE(*f.tvTyped, (QStringList{"textField", "textField", "disconnect", "textField", "textField"}));
        // Typing starts with an empty text each time.
        QCOMPARE(f.remote->state().text(), QString());
    }
};

QTEST_MAIN(TestRemoteModeController)
#include "tst_RemoteModeController.moc"
