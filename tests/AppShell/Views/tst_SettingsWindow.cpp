// The settings window on the services of fake platform layers, on an X server of its own: the
// notes and rules its tabs compute, what each card shows for the chosen TV, the box and the
// computer's HDMI-CEC, the switches' defaults and owners, "Restore Defaults", the window's
// openings, and its screenshots.

#include "AppShell/Views/Kit/TVButtonStyle.h"
#include "AppShell/Views/Kit/TVLabel.h"
#include "AppShell/Views/Kit/TVRowStyle.h"
#include "AppShell/Views/Kit/TVTextField.h"
#include "AppShell/Views/Kit/WindowPresentation.h"
#include "AppShell/Views/Remote/RemoteKeysCard.h"
#include "AppShell/Views/Settings/BoxChooserView.h"
#include "AppShell/Views/Settings/SettingsWindow.h"
#include "AppShell/Views/Settings/ShortcutRecorder.h"
#include "support/Artefacts.h"
#include "support/Await.h"
#include "support/FakeLoginItems.h"
#include "support/FakePairingSessions.h"
#include "support/FakeServices.h"
#include "support/FakeTVDiscovery.h"
#include "support/FakeUPnPRenderer.h"
#include "support/LogCapture.h"
#include "support/PrivateXServer.h"

#include <QApplication>
#include <QLineEdit>
#include <QtTest>

using namespace halvorane;
using namespace halvorane::test;
using Action = GlobalHotKeys::Action;
using Tab = SettingsTab;

// Makes the type known to Qt's meta-type system, through which test columns store their values and
// QFETCH reads them back.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// The window of the tests: on fake services, with a fake login item and recorded notices.
struct Settings {
    // The dot reaches the fakes, as in services.defaults, and the arrow reaches the app's services
    // that run on them, as in services->tvStore(). Tests set up or inspect the first and act on
    // the second.
    FakeServices services;
    FakeLoginItems loginItems;
    int setupOpenings = 0;
    // Declared after the services, the login items and the counter, because it is given pointers
    // or functions that reach them. Members are built in this order and destroyed in reverse, so
    // the controller never outlives what it uses.
    SettingsWindowController controller;

    // One HDMI-CEC adapter is the normal case, 0 is a computer without it, and an empty value is a
    // count that couldn't be read. The functions passed on capture this, so an object of this type
    // must stay where it was built.
    explicit Settings(std::optional<int> cecAdapters = 1)
        : services(cecAdapters), controller(
                                     *services, [this] { ++setupOpenings; },
                                     SettingsWindowController::Dependencies{[this] { return makeDiscovery(); },
                                                                            &loginItems, &services.notices}) {
        // Called in the body, when all members are initialised, so that each test starts with an
        // open window and view() has something to return.
        controller.show();
    }
    SettingsView &view() { return *controller.view(); }
    // The box chooser's discovery: one that sends nothing.
    std::unique_ptr<TVDiscovery> makeDiscovery() {
        auto made = std::make_unique<FakeTVDiscovery>();
        discovery = made.get();
        return made;
    }
    FakeTVDiscovery *discovery = nullptr;
    // Goes through the store and not through the window. The open view has to follow the change by
    // itself, which the tests check by reading it right afterwards.
    void choose(const TVIdentity &tv) { services->tvStore().selectTV(tv); }
};

} // namespace

// Each test builds its own Settings, so windows, stored defaults and shortcuts don't carry over
// from one to the next. The static rules of SettingsView are tested first without a window. The
// other tests act on the open window or its services, then read the widgets, the fakes and the
// log.
class TestSettingsWindow : public QObject {
    Q_OBJECT
    LogCapture m_log;

private slots:
    // Qt Test calls this before each test function and each data row. The log is shared by the
    // whole class, so counts of messages would otherwise include those of earlier tests.
    void init() { m_log.clear(); }

    void eachUnavailableActionSaysWhy_data() {
        QTest::addColumn<int>("action");
        QTest::addColumn<bool>("available");
        QTest::addColumn<bool>("tvIsChosen");
        QTest::addColumn<std::optional<QString>>("note");
        const std::optional<QString> none;
        const auto row = [&](const char *name, Action action, bool available, bool chosen,
                             std::optional<QString> note) {
            // The action travels as an int, the type of its column, and is cast back in the test.
            QTest::newRow(name) << int(action) << available << chosen << note;
        };
        // These two actions get no note even when unavailable. They depend on HDMI-CEC and not on
        // the chosen TV, and a missing adapter is told by a notice of its own.
        row("switch to Mac, unavailable", Action::switchToMac, false, true, none);
        row("turn off, unavailable", Action::turnOffTV, false, false, none);
        row("next input, available", Action::nextInput, true, true, none);
        // For an unavailable action the missing TV is named first. Only when one is chosen does
        // the note say what that TV can't do.
        row("next input, no TV", Action::nextInput, false, false, "Choose your TV first.");
        row("next input, TV without inputs", Action::nextInput, false, true,
            "This TV can't switch inputs from the computer.");
        row("remote mode, available", Action::remoteMode, true, true, none);
        row("remote mode, no TV", Action::remoteMode, false, false, "Choose your TV first.");
        row("remote mode, TV without remote keys", Action::remoteMode, false, true,
            "This TV has no remote here. For a Google TV, see Change TV…");
    }
    void eachUnavailableActionSaysWhy() {
        QFETCH(int, action);
        QFETCH(bool, available);
        QFETCH(bool, tvIsChosen);
        QFETCH(std::optional<QString>, note);
        // The set holds just the action in question or nothing, so the result can't depend on the
        // other actions.
        const HotKeyActions actions = available ? HotKeyActions{Action(action)} : HotKeyActions{};
        QCOMPARE(SettingsView::unavailableNote(Action(action), actions, tvIsChosen), note);
    }

    void theDefaultsAreNamedFromTheirConstants() {
        // The order is switch to Mac, turn off TV, next input, remote mode. Commas separate the
        // names and "and" goes before the last.
        QCOMPARE(SettingsView::defaultShortcutsText(),
                 QString("Alt+Super+M, Alt+Super+X, Alt+Super+Tab and Alt+Super+K"));
    }

    void shortcutsAreDefaultsByKeyCodeAndModifiers() {
        QMap<Action, HotKey> hotKeys;
        for (Action action : GlobalHotKeys::allActions())
            hotKeys.insert(action, GlobalHotKeys::defaultHotKey(action));
        QVERIFY(SettingsView::hotKeysAreDefaults(hotKeys));
        hotKeys[Action::nextInput].key = "Tab"; // the label is not compared
        QVERIFY(SettingsView::hotKeysAreDefaults(hotKeys));
        // Each variation starts from a fresh copy of the defaults, so exactly one difference
        // decides the result.
        QMap<Action, HotKey> off = hotKeys;
        // An action without an entry is one that was turned off. That differs from the defaults
        // too, so a map with three correct keys is not enough.
        off.remove(Action::turnOffTV);
        QVERIFY(!SettingsView::hotKeysAreDefaults(off));
        QMap<Action, HotKey> moved = hotKeys;
        // 38 takes the place of 40, the key code of Alt+Super+K, while the modifiers stay the
        // same.
        moved[Action::remoteMode].keyCode = 38;
        QVERIFY(!SettingsView::hotKeysAreDefaults(moved));
        QMap<Action, HotKey> otherModifiers = hotKeys;
        // The reverse case: the key code stays and only the modifier mask changes.
        otherModifiers[Action::switchToMac].modifiers = 0x1100;
        QVERIFY(!SettingsView::hotKeysAreDefaults(otherModifiers));
    }

    void shortcutsThatFailedAreNamed() {
        QMap<Action, HotKey> hotKeys;
        for (Action action : GlobalHotKeys::allActions())
            hotKeys.insert(action, GlobalHotKeys::defaultHotKey(action));
        // With no failed action there is no message at all, which is an empty optional and not an
        // empty text.
        QCOMPARE(SettingsView::restoreFailureMessage({}, hotKeys), std::nullopt);
        QCOMPARE(
            SettingsView::restoreFailureMessage({Action::switchToMac, Action::remoteMode}, hotKeys),
            std::optional<QString>("Alt+Super+M and Alt+Super+K couldn't be set up. Another app may be using it."));
        // With three names the list takes a comma, then "and" before the last, as in the text of
        // the defaults.
        QCOMPARE(
            SettingsView::restoreFailureMessage({Action::switchToMac, Action::turnOffTV, Action::nextInput}, hotKeys),
            std::optional<QString>(
                "Alt+Super+M, Alt+Super+X and Alt+Super+Tab couldn't be set up. Another app may be using it."));
        // The last argument says that the desktop offers apps no shortcuts at all. Another app is
        // then not the cause, so the message gives a command for each failed action, with the
        // action's name as its argument, for the user to enter by hand.
        QCOMPARE(SettingsView::restoreFailureMessage({Action::nextInput, Action::remoteMode}, hotKeys, true),
                 std::optional<QString>("This desktop doesn't let apps set up shortcuts. Add them in the desktop's "
                                        "keyboard settings as custom shortcuts: Alt+Super+Tab to run “halvorane "
                                        "--action nextInput” and Alt+Super+K to run “halvorane --action remoteMode”."));
        // The message names shortcuts by their keys. An action that failed but has no key in the
        // map leaves nothing to name, so there is no message.
        hotKeys.remove(Action::remoteMode);
        QCOMPARE(SettingsView::restoreFailureMessage({Action::remoteMode}, hotKeys), std::nullopt);
    }

    void withoutATVTheWindowSaysSo() {
        Settings settings;
        SettingsView &view = settings.view();
        QCOMPARE(view.tvNameLabel()->text(), QString("No TV Set Up"));
        QCOMPARE(view.tvStatusLabel()->text(), QString("Choose your TV to control its volume."));
        QCOMPARE(view.setupButton()->text(), QString("Set Up…"));
        view.setupButton()->click();
        // The button only calls the function given to the controller, which here counts the
        // openings and opens no set-up window.
        QCOMPARE(settings.setupOpenings, 1);
        for (Action action : {Action::nextInput, Action::remoteMode}) {
            QVERIFY(!view.shortcutRow(action)->isEnabled());
            // The note is the row's second text. value(1) gives an empty string when there is
            // none, so a missing note fails the comparison and doesn't read past the end of the
            // list.
            QCOMPARE(view.shortcutRow(action)->labelTexts().value(1), QString("Choose your TV first."));
        }
        // Switching to this computer needs HDMI-CEC, which the default of one adapter provides,
        // and no chosen TV. A single text in the row means that it has no note.
        QVERIFY(view.shortcutRow(Action::switchToMac)->isEnabled());
        QCOMPARE(view.shortcutRow(Action::switchToMac)->labelTexts().size(), 1);
        QCOMPARE(view.remoteKeysCard()->restoreLabelTexts().value(1), QString("Choose your TV first."));
        QVERIFY(!view.remoteKeysCard()->keyGrid()->isEnabled());
    }

    void theChosenTVAndItsStatus() {
        Settings settings;
        FakeUPnPRenderer renderer;
        // The view is expected to drop the "[TV]" in front of the name and show only "Living
        // Room".
        settings.choose(TVRecord(renderer).name("[TV] Living Room"));
        SettingsView &view = settings.view();
        QCOMPARE(view.tvNameLabel()->text(), QString("Living Room"));
        QCOMPARE(view.setupButton()->text(), QString("Change TV…"));
        // The status comes from asking the renderer over the network, so the test waits for the
        // answer before it reads the label.
        await(settings.services->tvStore().refreshStatus());
        QCOMPARE(view.tvStatusLabel()->text(), QString("Reachable on the network"));
        // A UPnP renderer has neither inputs nor remote keys.
        QCOMPARE(view.shortcutRow(Action::nextInput)->labelTexts().value(1),
                 QString("This TV can't switch inputs from the computer."));
        QCOMPARE(view.shortcutRow(Action::remoteMode)->labelTexts().value(1),
                 QString("This TV has no remote here. For a Google TV, see Change TV…"));
        // The same open window gets a TV with inputs and remote keys. The rows must become enabled
        // and their notes must go, which shows that the old state is not left behind.
        settings.choose(localTV(TVDriverKind::lgWebOS).name("Bedroom"));
        QVERIFY(view.shortcutRow(Action::nextInput)->isEnabled());
        QVERIFY(view.shortcutRow(Action::remoteMode)->isEnabled());
        QCOMPARE(view.shortcutRow(Action::remoteMode)->labelTexts().size(), 1);
        QCOMPARE(view.remoteKeysCard()->restoreLabelTexts().size(), 1);
        QVERIFY(view.remoteKeysCard()->keyGrid()->isEnabled());
    }

    void aComputerWithoutHDMICEC_data() {
        QTest::addColumn<std::optional<int>>("adapters");
        QTest::addColumn<bool>("missing");
        QTest::newRow("none") << std::optional<int>(0) << true;
        QTest::newRow("one") << std::optional<int>(1) << false;
        // An unknown count is not treated as missing: controls stay enabled and no notice appears,
        // since the window can't claim that the hardware is absent.
        QTest::newRow("count unreadable") << std::optional<int>() << false;
    }
    void aComputerWithoutHDMICEC() {
        QFETCH(std::optional<int>, adapters);
        QFETCH(bool, missing);
        Settings settings(adapters);
        SettingsView &view = settings.view();
        QCOMPARE(view.anyInputSwitch()->isEnabled(), !missing);
        // isVisibleTo() tells whether the notice would show if the view did, so the test needn't
        // wait for the window to appear on screen.
        QCOMPARE(view.powerCECNotice()->isVisibleTo(&view), missing);
        // A notice on a page that is not in front counts as hidden, whatever its own state, so the
        // tab is changed before the second notice is read.
        view.setTab(Tab::shortcuts);
        QCOMPARE(view.shortcutsCECNotice()->isVisibleTo(&view), missing);
        QCOMPARE(view.shortcutRow(Action::switchToMac)->isEnabled(), !missing);
        QCOMPARE(view.shortcutRow(Action::turnOffTV)->isEnabled(), !missing);
    }

    void theSwitchesReadAndWriteTheirOwners() {
        Settings settings;
        SettingsView &view = settings.view();
        // With nothing stored yet, these are the defaults: the volume keys and the indicator are
        // on, the other three switches are off.
        QVERIFY(view.volumeKeysSwitch()->toggle()->isChecked());
        QVERIFY(view.indicatorSwitch()->toggle()->isChecked());
        QVERIFY(!view.anyInputSwitch()->toggle()->isChecked());
        QVERIFY(!view.loginSwitch()->toggle()->isChecked());
        QVERIFY(!view.remoteKeysCard()->screenAwakeSwitch()->toggle()->isChecked());
        QCOMPARE(view.loginSwitch()->toggle()->accessibleName(), QString("Open Halvorane at login"));

        // The indicator depends on the volume keys: switching them off disables its switch but
        // leaves its value alone. Nothing is written for the indicator, so its setting is still
        // there when the volume keys come back on.
        view.volumeKeysSwitch()->toggle()->click();
        QVERIFY(!view.indicatorSwitch()->isEnabled());
        QVERIFY(view.indicatorSwitch()->toggle()->isChecked()); // still the stored value
        QCOMPARE(settings.services.defaults.boolean("usesVolumeKeys"), std::optional(false));
        QVERIFY(!settings.services.defaults.contains("showsVolumeIndicator"));
        view.anyInputSwitch()->toggle()->click();
        QCOMPARE(settings.services.defaults.boolean("turnsOffTVOnAnyInput"), std::optional(true));
        QVERIFY(!view.remoteKeysCard()->screenAwakeSwitch()->isEnabled()); // no TV with remote keys yet
        settings.choose(localTV(TVDriverKind::lgWebOS));
        view.remoteKeysCard()->screenAwakeSwitch()->toggle()->click();
        QCOMPARE(settings.services.defaults.boolean("remoteModeKeepsScreenAwake"), std::optional(true));
        // This switch has no stored default of its own. It registers the login item and then shows
        // the status that the system reports.
        view.loginSwitch()->toggle()->click();
        QCOMPARE(settings.loginItems.registerCalls, 1);
        QVERIFY(view.loginSwitch()->toggle()->isChecked());
        QVERIFY(m_log.messages("keys").contains("Volume keys for TV: off"));
        QVERIFY(m_log.messages("ui").contains("Turn off TV on any input: on"));
        QVERIFY(m_log.messages("ui").contains("Remote mode keeps the screen awake: true"));
    }

    void openAtLoginThatStaysOffShowsTheNotice() {
        Settings settings;
        // Registering goes through, but the user's approval is still needed, so the app would not
        // open at login yet. That counts as off: the notice appears and the switch goes back.
        settings.loginItems.statusAfterRegister = LoginItemStatus::requiresApproval;
        settings.view().loginSwitch()->toggle()->click();
        QCOMPARE(settings.services.notices.titles(), QStringList{"Open at login wasn't changed"});
        QVERIFY(!settings.view().loginSwitch()->toggle()->isChecked()); // the real status again
    }

    void restoreDefaultsFollowsTheShortcuts() {
        Settings settings;
        SettingsView &view = settings.view();
        GlobalHotKeys &hotKeys = settings.services->hotKeys();
        // All shortcuts are still the defaults, so there is nothing to restore.
        QVERIFY(!view.restoreDefaultsButton()->isEnabled());
        // Turning one shortcut off is already a difference from the defaults and enables the
        // button. Restoring brings it back and disables the button again.
        view.shortcutRow(Action::turnOffTV)->turnOff();
        QVERIFY(view.restoreDefaultsButton()->isEnabled());
        view.restoreDefaults();
        QVERIFY(!view.restoreDefaultsButton()->isEnabled());
        hotKeys.setHotKey(HotKey{38, 0x900, "J"}, Action::remoteMode); // only the key moved
        QVERIFY(view.restoreDefaultsButton()->isEnabled());
        // While a key is being recorded the button is off, although the remote mode key still
        // differs from its default. When recording stops, the difference counts again.
        view.shortcutRow(Action::switchToMac)->startRecording();
        QVERIFY(!view.restoreDefaultsButton()->isEnabled());
        view.shortcutRow(Action::switchToMac)->stopRecording();
        QVERIFY(view.restoreDefaultsButton()->isEnabled());

        // Another program holds Alt+Super+K: the failure is named, and a later restore clears it.
        settings.choose(localTV(TVDriverKind::lgWebOS));
        hotKeys.installHandler();
        // An entry is a key code with its modifiers, here those of Alt+Super+K. The fake registrar
        // refuses that pair and accepts the other three shortcuts, so the message names only one.
        settings.services.hotKeyRegistrar.heldElsewhere = {{40, 0x900}};
        view.restoreDefaults();
        QCOMPARE(view.restoreMessage(),
                 std::optional<QString>("Alt+Super+K couldn't be set up. Another app may be using it."));
        settings.services.hotKeyRegistrar.heldElsewhere.clear();
        view.restoreDefaults();
        QCOMPARE(view.restoreMessage(), std::nullopt);
    }

    void theWindowOpensOnGeneralWhenItWasClosed() {
        Settings settings;
        QWidget *window = settings.controller.window();
        QCOMPARE(window->windowTitle(), QString("Halvorane Settings"));
        QCOMPARE(windowLevel(window), WindowLevel::floating);
        QCOMPARE(settings.view().width(), 900);
        QCOMPARE(settings.view().setupButton()->size(), QSize(150, 32));
        // The one opening comes from show() in the constructor of Settings.
        QCOMPARE(m_log.messages("ui").filter("Settings window opened").size(), 1);

        settings.view().setTab(Tab::shortcuts);
        // Showing a visible window keeps its tab but is logged as an opening all the same, so the
        // count goes to 2.
        settings.controller.show(); // visible: kept as it is
        QCOMPARE(settings.view().tab(), Tab::shortcuts);
        QCOMPARE(m_log.messages("ui").filter("Settings window opened").size(), 2);

        // Only a window that was closed starts again on the General tab, with no box chooser left
        // open.
        window->close();
        settings.controller.show();
        QCOMPARE(settings.view().tab(), Tab::general);
        QVERIFY(!settings.view().boxCard()->findChild<BoxChooserView *>());
    }

    // The window's button size and font reach the views it embeds: the box chooser, the shortcut
    // rows and the remote keys card.
    void theEmbeddedViewsTakeTheWindowsLook() {
        Settings settings;
        // The chooser exists only after this click. It is opened first so that its buttons are
        // among those measured on the General tab.
        qobject_cast<BoxCard *>(settings.view().boxCard())->addButton()->click();
        QVERIFY(settings.view().boxCard()->findChild<BoxChooserView *>());
        QStringList buttons;
        for (Tab tab : {Tab::general, Tab::shortcuts, Tab::remoteKeys}) {
            settings.view().setTab(tab);
            // Changing the tab posts layout requests, which would be handled only later by the
            // event loop. Delivering them now gives the buttons their final sizes before they are
            // measured.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            // Buttons that are hidden on their page are left out, as they may not have been laid
            // out. Wrong sizes are collected, not checked one by one, so a failure lists each such
            // button with its text, width and height.
            for (const TVButton *button : settings.view().page(tab)->findChildren<TVButton *>())
                if (button->isVisibleTo(&settings.view()) && button->size() != QSize(150, 32))
                    buttons << button->text() + " " + QString::number(button->width()) + "×" +
                                   QString::number(button->height());
        }
        QCOMPARE(buttons, QStringList{});
        auto *chooser = settings.view().boxCard()->findChild<BoxChooserView *>();
        QCOMPARE(chooser->cancelButton()->font().pixelSize(), 14);
        QCOMPARE(chooser->addressField()->font().pixelSize(), 14);
    }

    void theWindowTakesTheHeightOfItsTab() {
        Settings settings;
        QWidget *window = settings.controller.window();
        // The height means something only once the window is on screen, so the starting value is
        // taken after this.
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const int general = window->height();
        settings.view().setTab(Tab::shortcuts);
        // The window shrinks after the tab change and not within the call, so the check is
        // repeated until it holds or times out.
        QTRY_VERIFY(window->height() < general);
        QVERIFY(settings.view().page(Tab::general)->isHidden());
        // The selected tab is also told in words, so that a screen reader can announce it.
        QVERIFY(settings.view().tabButton(Tab::shortcuts)->accessibleDescription() == "selected");
    }

    void switchingTabsEndsARecording() {
        Settings settings;
        settings.view().setTab(Tab::shortcuts);
        settings.view().shortcutRow(Action::nextInput)->startRecording();
        // recording() holds a value while a row waits for a key and is empty otherwise.
        QVERIFY(settings.services->hotKeys().recording());
        // A row that is no longer in sight must not go on waiting for the next key press, so
        // leaving the tab has to end the recording.
        settings.view().setTab(Tab::remoteKeys);
        QCOMPARE(settings.services->hotKeys().recording(), std::nullopt);
    }

    void screenshots() {
        // One window goes through these states in turn, each built on the one before, so moving a
        // step changes the pictures after it. A picture that can't be saved fails the test.
        Settings settings;
        QWidget *window = settings.controller.window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QVERIFY(saveInBothAppearances(window, "settings-general-no-tv"));

        settings.choose(localTV(TVDriverKind::androidTV).name("Living Room TV"));
        BoxStore &boxStore = settings.services->boxStore();
        // The factory keeps the session it hands out in this variable too, so the test can read
        // the right code from it. The variable is empty until the first pairing starts.
        std::shared_ptr<FakeAndroidTVPairing> pairing;
        boxStore.setPairingFactory([&pairing](const QString &host) -> std::shared_ptr<AndroidTVPairing> {
            return pairing = std::make_shared<FakeAndroidTVPairing>(host);
        });
        // Pairing takes two steps. The first has to be finished before the second, because it
        // creates the session whose code is then sent back.
        await(boxStore.startPairing("Stick", "127.0.0.1", std::nullopt));
        await(boxStore.finishPairing(pairing->rightCode));
        QVERIFY(saveInBothAppearances(window, "settings-general-tv-and-box"));

        // The paired box is removed first, so that the card offers to add one again.
        settings.services->boxStore().forget();
        auto *card = qobject_cast<BoxCard *>(settings.view().boxCard());
        card->addButton()->click();
        QVERIFY(saveInBothAppearances(window, "settings-general-box-chooser"));
        // This pairing uses the same fake factory but starts from the chooser. Once the chooser is
        // no longer busy it asks for the code, and that is the state in the next picture.
        card->chooser()->pairBox("Stick", "127.0.0.1", std::nullopt);
        QTRY_VERIFY(!card->chooser()->isBusy());
        QVERIFY(saveInBothAppearances(window, "settings-general-box-code"));
        card->chooser()->cancel();

        settings.view().setTab(Tab::shortcuts);
        QVERIFY(saveInBothAppearances(window, "settings-shortcuts"));
        settings.view().shortcutRow(Action::turnOffTV)->startRecording();
        QVERIFY(saveInBothAppearances(window, "settings-shortcuts-recording"));
        // Recording is ended before the restore, since the window doesn't offer to restore while a
        // key is being recorded.
        settings.view().shortcutRow(Action::turnOffTV)->stopRecording();
        settings.services->hotKeys().installHandler();
        settings.services.hotKeyRegistrar.heldElsewhere = {{40, 0x900}};
        settings.view().restoreDefaults();
        QVERIFY(saveInBothAppearances(window, "settings-shortcuts-restore-failed"));
        // A Wayland desktop without a shortcut service for apps refuses every key.
        settings.services.hotKeyRegistrar.heldElsewhere.clear();
        // Each default pair is marked as held, so that all four shortcuts fail and the message
        // lists them all.
        for (const Action action : GlobalHotKeys::allActions()) {
            const HotKey key = GlobalHotKeys::defaultHotKey(action);
            settings.services.hotKeyRegistrar.heldElsewhere.append({key.keyCode, key.modifiers});
        }
        // The reason given for the refusal selects the message: with this one it is the advice to
        // add the shortcuts in the desktop's settings, not the one about another app.
        settings.services.hotKeyRegistrar.refusal = HotKeyRegistrar::noShortcutService;
        settings.view().restoreDefaults();
        QVERIFY(saveInBothAppearances(window, "settings-shortcuts-no-shortcut-service"));

        settings.view().setTab(Tab::remoteKeys);
        QVERIFY(saveInBothAppearances(window, "settings-remote-keys"));

        // The number of adapters is given when the services are built, so the state without
        // HDMI-CEC needs a second window.
        Settings noCEC(0);
        QVERIFY(QTest::qWaitForWindowExposed(noCEC.controller.window()));
        QVERIFY(saveInBothAppearances(noCEC.controller.window(), "settings-general-no-hdmi-cec"));
        noCEC.view().setTab(Tab::shortcuts);
        QVERIFY(saveInBothAppearances(noCEC.controller.window(), "settings-shortcuts-no-hdmi-cec"));
    }
};

// The test moves the keyboard between windows: not on the shared server.
HALVORANE_TEST_MAIN_ON_PRIVATE_X_SERVER(TestSettingsWindow)
#include "tst_SettingsWindow.moc"
