// The panel's content on fake services: the bottom strip by screen count, the enabled states and
// tooltips of its buttons, the notices and their order, the menu list, the switch-off sequence,
// the Close button, Ctrl+, and the drag that moves the panel. Screenshots in light and dark.

#include "AppShell/Views/Kit/TVButtonStyle.h"
#include "AppShell/Views/Kit/TVLabel.h"
#include "AppShell/Views/Panel/MenuModel.h"
#include "AppShell/Views/Panel/MenuRowButton.h"
#include "AppShell/Views/Panel/TVMenuView.h"
#include "AppShell/Views/Panel/TVScreenView.h"
#include "support/Artefacts.h"
#include "support/FakeServices.h"
#include "support/LogCapture.h"
#include "support/PrivateXServer.h"
#include "support/TVStoreTestAccess.h"

#include <QApplication>
#include <QVariantAnimation>
#include <QtTest>

using namespace halvorane;
using namespace halvorane::test;
using Access = TVStoreTestAccess;
using Status = TVStore::Status;
using Action = GlobalHotKeys::Action;

// The status and the optional driver kind travel through QTest's data columns as meta-types. The
// macro specialises a Qt template, so it has to stand at global scope, outside the unnamed
// namespace below.
Q_DECLARE_METATYPE(halvorane::TVStore::Status)
Q_DECLARE_METATYPE(std::optional<halvorane::TVDriverKind>)

namespace {

// One panel on its own fakes, built anew by each test that uses it. The action lambdas hold a
// pointer to the struct, so it must stay where it was built; the declared destructor and the
// unique_ptr keep it from being moved or copied.
struct Panel {
    // Declared before the model, which is built from it, and therefore destroyed after it.
    FakeServices services;
    MenuModel model{*services};
    QStringList calls; // the model's actions, in order
    std::unique_ptr<TVMenuView> view;

    // An empty cecAdapters stands for a count that could not be read, which is not the same as 0,
    // no adapter at all. The view is built last, once the TV, the updater and the screen count are
    // in place.
    explicit Panel(std::optional<TVRecord> tv = std::nullopt, std::optional<int> cecAdapters = 1, int screens = 1,
                   bool withUpdater = false)
        : services(cecAdapters) {
        if (tv)
            store().selectTV(*tv);
        if (withUpdater)
            services->controls.updater = &services.updater;
        // Has to be set before the refresh below: until a refresh the model reports one screen
        // whatever the real count is, so the strip for two screens would not appear.
        model.countScreens = [screens] { return screens; };
        model.refresh(); // with a TV on this computer only
        // Each pair joins a member of the model to its name, and each of these members is replaced
        // by a lambda that only appends the name to calls. Nothing real opens or closes, and a
        // test can compare the whole sequence, including actions that should not have happened.
        for (auto [action, name] :
             {std::pair{&MenuModel::closePopover, "closePopover"}, std::pair{&MenuModel::closePanel, "closePanel"},
              std::pair{&MenuModel::beginPanelDrag, "beginPanelDrag"}, std::pair{&MenuModel::openSetup, "openSetup"},
              std::pair{&MenuModel::openSettings, "openSettings"}, std::pair{&MenuModel::openHelp, "openHelp"},
              std::pair{&MenuModel::openDebugWindow, "openDebugWindow"}, std::pair{&MenuModel::openAbout, "openAbout"}})
            model.*action = [this, name = QString(name)] { calls << name; };
        // A plain label takes the place of the permission hint, so the tests need only the
        // notice's presence and not its real widget.
        view = std::make_unique<TVMenuView>(model, [](VolumeKeyRouter &, const QString &appName, auto) {
            return new TVLabel("Allow " + appName + " to use the volume keys.");
        });
    }
    // The view goes first, so that no widget reacts while the wait runs the event loop. A power
    // action may still be running then, and the services it uses must outlive it; after ten
    // seconds the wait gives up without failing the test.
    ~Panel() {
        view.reset();
        (void)QTest::qWaitFor([this] { return !services->power().isBusy(); }, 10000);
    }
    TVStore &store() { return services->tvStore(); }
    // Looks the button up by object name and returns null when there is none, so a renamed button
    // crashes the test instead of failing a comparison.
    TVButton *button(const QString &name) const { return view->findChild<TVButton *>(name); }
    QList<MenuRowButton *> rows() const { return view->findChildren<MenuRowButton *>(); }
    QStringList rowTitles() const {
        QStringList titles;
        for (MenuRowButton *row : rows())
            titles << row->text();
        return titles;
    }
    // The whole title has to match, including the single-character ellipsis in "Settings…"; three
    // dots would find nothing and give null.
    MenuRowButton *row(const QString &title) const {
        for (MenuRowButton *row : rows())
            if (row->text() == title)
                return row;
        return nullptr;
    }
    // Asks whether the widget would be visible if the view were, so it also works in tests that
    // never show the view. isVisible() would be false for everything there.
    bool shows(QWidget *widget) const { return widget->isVisibleTo(view.get()); }
    void click(QWidget *widget, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mouseClick(widget, Qt::LeftButton, modifiers, widget->rect().center());
    }
};

} // namespace

// Each test drives a widget or the fakes and then compares what the view shows with what
// Panel::calls, the fakes and the captured log recorded. Most state changes are expected to reach
// the view at once; the tests wait only for power actions, the shrink animation and the windowing
// system.
class TestTVMenuView : public QObject {
    Q_OBJECT
    std::unique_ptr<LogCapture> m_log;

private slots:
    // QTest runs this before every test and every data row, so a message logged by an earlier row
    // can't satisfy a later check.
    void init() { m_log = std::make_unique<LogCapture>(); }
    void cleanup() { m_log.reset(); }

    // With one screen there is nothing to switch to, so the switch button is hidden and the remote
    // button has room for its text. From two screens on, the switch appears and the remote button
    // keeps only its symbol.
    void theStripFollowsTheScreenCount_data() {
        QTest::addColumn<int>("screens");
        QTest::addColumn<bool>("switchShown");
        QTest::addColumn<QString>("remoteText");
        QTest::newRow("one screen") << 1 << false << "Remote";
        QTest::newRow("two screens") << 2 << true << "";
        QTest::newRow("three screens") << 3 << true << "";
    }
    void theStripFollowsTheScreenCount() {
        QFETCH(int, screens);
        QFETCH(bool, switchShown);
        QFETCH(QString, remoteText);
        Panel panel(localTV(), 1, screens);
        QCOMPARE(panel.shows(panel.button("switch")), switchShown);
        QCOMPARE(panel.button("remote")->text(), remoteText);
        QCOMPARE(panel.button("remote")->symbol(), QString("av.remote"));
        QCOMPARE(panel.button("switch")->text(), QString("Computer"));
        QCOMPARE(panel.button("power")->symbol(), QString("power"));
        QCOMPARE(panel.button("power")->text(), QString());
    }

    // Builds its own model because Panel already refreshes in its constructor, which would hide
    // the starting value this test is about.
    void beforeTheFirstRefreshThereIsOneScreen() {
        FakeServices services;
        MenuModel model(*services);
        QCOMPARE(model.screenCount(), 1);
        TVMenuView view(model);
        QVERIFY(!view.findChild<TVButton *>("switch")->isVisibleTo(&view));
    }

    void powerButtonsFollowTheCECHardwareAndTheirShortcuts_data() {
        QTest::addColumn<std::optional<int>>("adapters");
        QTest::addColumn<bool>("withShortcuts");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("switchTip");
        QTest::addColumn<QString>("powerTip");
        QTest::newRow("one adapter, shortcuts")
            << std::optional(1) << true << true << "Turn On TV & Switch to Computer (Alt+Super+M)"
            << "Turn Off TV (Alt+Super+X)";
        // Only a definite count of 0 disables the buttons. A count that can't be read leaves them
        // enabled, since the hardware may well be there.
        QTest::newRow("count unreadable, no shortcuts")
            << std::optional<int>() << false << true << "Turn On TV & Switch to Computer"
            << "Turn Off TV";
        QTest::newRow("no HDMI-CEC") << std::optional(0) << true << false
                                     << "Turn On TV & Switch to Computer (Alt+Super+M)"
                                     << "Turn Off TV (Alt+Super+X)";
    }
    void powerButtonsFollowTheCECHardwareAndTheirShortcuts() {
        QFETCH(std::optional<int>, adapters);
        QFETCH(bool, withShortcuts);
        QFETCH(bool, enabled);
        QFETCH(QString, switchTip);
        QFETCH(QString, powerTip);
        Panel panel(std::nullopt, adapters, 2);
        // The glyphs arrive after the constructor has built the view, so the view is shown to make
        // it read them. Without shortcuts it stays unshown, and the tooltips from construction
        // carry no bracketed keys.
        if (withShortcuts) {
            panel.services.hotKeys.glyphs = {{Action::switchToMac, "Alt+Super+M"}, {Action::turnOffTV, "Alt+Super+X"}};
            panel.view->show();
        }
        for (const char *name : {"switch", "power"})
            QCOMPARE(panel.button(name)->isEnabled(), enabled);
        QCOMPARE(panel.button("switch")->toolTip(), switchTip);
        QCOMPARE(panel.button("power")->toolTip(), powerTip);
        // The notice and the disabled state must agree: the notice is what tells the user why both
        // buttons are grey.
        QCOMPARE(panel.view->notices().contains("noCEC"), !enabled);
    }

    // The action is started on the service and not by a click, as a hot key would do it. The
    // buttons are checked without running the event loop, so the busy state has to reach them
    // before the call returns; they must come back by themselves once it ends.
    void aRunningPowerActionDisablesBoth() {
        Panel panel(std::nullopt, 1, 2);
        panel.services->power().switchTVToMac(PowerActions::Source::hotKey);
        QVERIFY(panel.services->power().isBusy());
        QVERIFY(!panel.button("switch")->isEnabled());
        QVERIFY(!panel.button("power")->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!panel.services->power().isBusy(), 10000);
        QVERIFY(panel.button("power")->isEnabled());
    }

    void theRemoteButtonByTheChosenTV_data() {
        QTest::addColumn<std::optional<TVDriverKind>>("kind");
        QTest::addColumn<bool>("withShortcut");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("tip");
        QTest::newRow("no TV") << std::optional<TVDriverKind>() << true << false << "Set up your TV first.";
        // The reason for being disabled takes the place of the whole tooltip, shortcut included:
        // these two rows set a shortcut and still expect none in the text.
        QTest::newRow("no remote keys") << std::optional(TVDriverKind::upnp) << true << false
                                        << "This TV has no remote here. For a Google TV, see Settings > Change TV…";
        QTest::newRow("remote keys") << std::optional(TVDriverKind::androidTV) << true << true
                                     << "Open Remote (Alt+Super+K)";
        QTest::newRow("remote keys, no shortcut")
            << std::optional(TVDriverKind::androidTV) << false << true << "Open Remote";
    }
    void theRemoteButtonByTheChosenTV() {
        QFETCH(std::optional<TVDriverKind>, kind);
        QFETCH(bool, withShortcut);
        QFETCH(bool, enabled);
        QFETCH(QString, tip);
        Panel panel(kind ? std::optional(localTV(*kind)) : std::nullopt);
        if (withShortcut)
            panel.services.hotKeys.glyphs = {{Action::remoteMode, "Alt+Super+K"}};
        panel.view->show();
        QCOMPARE(panel.button("remote")->isEnabled(), enabled);
        QCOMPARE(panel.button("remote")->toolTip(), tip);
        // The accessible name stays the same in each row, also where the tooltip explains why the
        // button is disabled.
        QCOMPARE(panel.button("remote")->accessibleName(), QString("Open Remote"));
    }

    // The same button enters remote mode on the first click and leaves it on the second, and
    // closes the popover both times. The third click finds no controller behind the pointer and
    // must only log that, not dereference it.
    void theRemoteButtonOpensOrClosesRemoteMode() {
        Panel panel(localTV(TVDriverKind::androidTV));
        panel.view->show();
        panel.click(panel.button("remote"));
        QCOMPARE(panel.services.remoteMode.calls, QStringList{"enter"});
        panel.click(panel.button("remote"));
        QCOMPARE(panel.services.remoteMode.calls, (QStringList{"enter", "exit"}));
        QCOMPARE(panel.calls, (QStringList{"closePopover", "closePopover"}));
        panel.services->controls.remoteMode = nullptr; // before remote mode exists
        panel.click(panel.button("remote"));
        QVERIFY(m_log->messages("ui").contains("Remote mode not available yet"));
    }

    void theStatusLightByStatus_data() {
        QTest::addColumn<Status>("status");
        QTest::addColumn<quint32>("color");
        QTest::newRow("reachable") << Status::reachable(3, false) << TVPalette::green().lightValue();
        QTest::newRow("unreachable") << Status::unreachable("no") << TVPalette::red().lightValue();
        QTest::newRow("checking") << Status::checking() << TVPalette::amber().lightValue();
        // Shares amber with the row above: green and red are kept for a known answer, and both of
        // these states lack one.
        QTest::newRow("not configured") << Status::notConfigured() << TVPalette::amber().lightValue();
    }
    void theStatusLightByStatus() {
        QFETCH(Status, status);
        QFETCH(quint32, color);
        Panel panel(localTV());
        Access::setStatus(panel.store(), status);
        // Pins the appearance, because the expected values are the light ones and the desktop's
        // own setting would otherwise decide.
        panel.view->setProperty(TVPalette::appearanceProperty, "light");
        panel.view->show();
        QVERIFY(QTest::qWaitForWindowExposed(panel.view.get()));
        // The light has no object name, so it is found by position: the second widget below the
        // toggle's parent. A widget inserted before it shifts the index, which the size check on
        // the next line is there to notice.
        QWidget *light = panel.button("menuToggle")->parentWidget()->findChildren<QWidget *>().at(1);
        QCOMPARE(light->size(), QSize(9, 9));
        // Pixel (4, 4) is the middle of the 9 by 9 light, away from its smoothed edge. The mask
        // drops the alpha byte, which the palette's 0xRRGGBB values don't have.
        QCOMPARE(light->grab().toImage().pixelColor(4, 4).rgb() & 0xFFFFFF, color);
    }

    // The list is compared as a whole, so both the order and the absence of the other notices are
    // checked. With everything wrong at once, the refusal comes first, then the volume keys, then
    // the missing HDMI-CEC.
    void theNoticesInTheirOrder_data() {
        QTest::addColumn<bool>("chosen");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<bool>("permission");
        QTest::addColumn<std::optional<int>>("adapters");
        QTest::addColumn<QStringList>("notices");
        QTest::newRow("all well") << true << false << true << std::optional(1) << QStringList();
        QTest::newRow("everything") << true << true << false << std::optional(0)
                                    << QStringList{"refused", "volumeKeys", "noCEC"};
        // The permission is missing here too, but without a chosen TV the volume keys have nothing
        // to control, so the hint would only distract.
        QTest::newRow("no TV: never the key hint")
            << false << false << false << std::optional(0) << QStringList{"noCEC"};
        QTest::newRow("permission missing") << true << false << false << std::optional(1) << QStringList{"volumeKeys"};
        QTest::newRow("count unreadable") << true << true << true << std::optional<int>() << QStringList{"refused"};
    }
    void theNoticesInTheirOrder() {
        QFETCH(bool, chosen);
        QFETCH(bool, refused);
        QFETCH(bool, permission);
        QFETCH(std::optional<int>, adapters);
        QFETCH(QStringList, notices);
        Panel panel(chosen ? std::optional(localTV()) : std::nullopt, adapters);
        // Changing the fake alone tells nobody; refreshKeyTap() makes the router look at the
        // permission again, and the view follows the router.
        panel.services.keyTap.trusted = permission;
        panel.services->keyRouter().refreshKeyTap();
        Access::setIsRefused(panel.store(), refused);
        panel.view->show();
        QCOMPARE(panel.view->notices(), notices);
    }

    // Covers a permission withdrawn and granted again while the panel stays open: the notice has
    // to come and go without a new show() or a wait.
    void theHintFollowsThePermissionWhileShown() {
        Panel panel(localTV());
        panel.view->show();
        QCOMPARE(panel.view->notices(), QStringList());
        panel.services.keyTap.trusted = false;
        panel.services->keyRouter().refreshKeyTap();
        QCOMPARE(panel.view->notices(), QStringList{"volumeKeys"});
        panel.services.keyTap.trusted = true;
        panel.services->keyRouter().refreshKeyTap();
        QCOMPARE(panel.view->notices(), QStringList());
    }

    // The label has no name to look it up by, so all labels are searched for one that has the
    // exact text, is visible in the view and is amber. The conditions are joined per label: three
    // labels meeting one each would not pass.
    void theRefusalText() {
        Panel panel(localTV());
        Access::setIsRefused(panel.store(), true);
        bool found = false;
        for (TVLabel *label : panel.view->findChildren<TVLabel *>())
            found |= label->text() ==
                         "The TV refused the command. Check the TV's device permissions and allow this "
                         "computer (Samsung: Settings > General > External Device Manager > Device Connect "
                         "Manager)." &&
                     label->isVisibleTo(panel.view.get()) &&
                     label->textColor().darkValue() == TVPalette::amber().darkValue();
        QVERIFY(found);
    }

    void theMenuListRows_data() {
        QTest::addColumn<bool>("withUpdater");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("no updater") << false << QStringList{"Settings…", "Help", "About Halvorane", "Quit Halvorane"};
        // The update row goes between Help and About and exists only with an updater, which Panel
        // therefore sets before it builds the view.
        QTest::newRow("updater") << true
                                 << QStringList{"Settings…", "Help", "Check for Updates…", "About Halvorane",
                                                "Quit Halvorane"};
    }
    void theMenuListRows() {
        QFETCH(bool, withUpdater);
        QFETCH(QStringList, titles);
        Panel panel(std::nullopt, 1, 1, withUpdater);
        QCOMPARE(panel.rowTitles(), titles);
        QCOMPARE(panel.row("Settings…")->shortcut(), QString("Ctrl+,"));
        QCOMPARE(panel.row("Help")->systemImage(), QString("questionmark.circle"));
    }

    // The list closes by a click on the dimmed area or on the toggle, but not by a click on one of
    // its rows. That is why the five row clicks can follow each other without reopening it.
    void theMenuOpensClosesAndItsRowsAct() {
        Panel panel(std::nullopt, 1, 1, true);
        panel.view->show();
        QVERIFY(!panel.shows(panel.view->findChild<QWidget *>("menuList")));
        panel.click(panel.button("menuToggle"));
        QVERIFY(panel.view->isMenuOpen());
        QVERIFY(panel.shows(panel.view->findChild<QWidget *>("menuList")));
        panel.click(panel.view->findChild<QWidget *>("dim"));
        QVERIFY(!panel.view->isMenuOpen());
        panel.click(panel.button("menuToggle"));
        panel.click(panel.row("Settings…"));
        panel.click(panel.row("Help"));
        panel.click(panel.row("About Halvorane"));
        panel.click(panel.row("About Halvorane"), Qt::ShiftModifier); // the Debug window's way in
        panel.click(panel.row("Check for Updates…"));
        // The updater itself is no recorded action, so its row shows up here only as the
        // closePopover at the end. The other four rows record their own action and no closing.
        QCOMPARE(panel.calls,
                 (QStringList{"openSettings", "openHelp", "openAbout", "openDebugWindow", "closePopover"}));
        QCOMPARE(panel.services.updater.checks, 1);
        QVERIFY(panel.view->isMenuOpen()); // a row leaves the list to the next opening
        panel.click(panel.button("menuToggle"));
        QVERIFY(!panel.view->isMenuOpen());
    }

    void aHoveredRowIsHighlightedUnlessDisabled() {
        MenuRowButton row("Help", "questionmark.circle");
        row.resize(200, 24);
        row.show();
        // The events are sent by hand so that the result doesn't depend on where the real pointer
        // is.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(&row, &enter);
        QVERIFY(row.isHovered());
        row.setProperty(TVPalette::appearanceProperty, "light");
        // In a row 200 wide and 24 high this point lies near the top right corner, clear of the
        // icon and title on the left, so it samples the row's fill.
        const QColor hovered = row.grab().toImage().pixelColor(190, 2);
        // Disabled while still hovered, as the leave event comes only later. The highlight has to
        // yield to the disabled state, which makes this pixel equal to the plain one at the end.
        row.setEnabled(false);
        const QColor disabled = row.grab().toImage().pixelColor(190, 2);
        row.setEnabled(true);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&row, &leave);
        QVERIFY(!row.isHovered());
        const QColor plain = row.grab().toImage().pixelColor(190, 2);
        QVERIFY(hovered != plain);
        QCOMPARE(disabled, plain);
    }

    void powerOffShrinksTheScreenThenTurnsTheTVOff() {
        Panel panel(std::nullopt, 1, 2);
        panel.view->show();
        // Opened first, so that the power button also has to close the list before it plays the
        // shrink.
        panel.view->setMenuOpen(true);
        // The smallest scale the shrink reached: polling the view could miss a 200 ms animation
        // on a loaded machine.
        double smallest = 1;
        // An empty name matches any object, and the search is limited to direct children so that
        // animations inside the view's child widgets are not picked up.
        auto *shrink = panel.view->findChild<QVariantAnimation *>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(shrink);
        connect(shrink, &QVariantAnimation::valueChanged, this,
                [&smallest, &panel] { smallest = std::min(smallest, panel.view->screenScale()); });
        panel.click(panel.button("power"));
        QVERIFY(!panel.view->isMenuOpen());
        QVERIFY(panel.view->isPoweringOff());
        QVERIFY(panel.calls.isEmpty()); // nothing before the shrink has played
        QTRY_VERIFY(!panel.view->isPoweringOff());
        // Well short of the animation's end on purpose: a slow machine may drop frames, but the
        // shrink must have gone past half size.
        QVERIFY(smallest < 0.5);
        QCOMPARE(panel.calls, QStringList{"closePopover"});
        QVERIFY(m_log->messages("ui").contains("Turn off TV (from menu)"));
        // The panel may be opened again after the TV is off, so the screen has to be back at full
        // size and visible, not left shrunken.
        QCOMPARE(panel.view->screenScale(), 1.0);
        QVERIFY(panel.view->screenView()->isVisible());
    }

    void theCloseButtonOnlyWhileDetached() {
        Panel panel;
        panel.view->show();
        // Searches by accessible name on each call and gives null if there is no such button. It
        // also finds the button while it is hidden, which the first check relies on.
        const auto close = [&panel]() -> QAbstractButton * {
            for (QAbstractButton *button : panel.view->findChildren<QAbstractButton *>())
                if (button->accessibleName() == "Close")
                    return button;
            return nullptr;
        };
        QVERIFY(!close()->isVisible());
        panel.model.setPanelDetached(true);
        QVERIFY(close()->isVisible());
        QCOMPARE(close()->toolTip(), QString("Close"));
        panel.click(close());
        QCOMPARE(panel.calls, QStringList{"closePanel"});
    }

    void commaWithTheControlKeyOpensSettings() {
        Panel panel;
        panel.view->show();
        // A key sequence only fires in the active window, so the test waits for activation before
        // it types; otherwise the key could be lost.
        panel.view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(panel.view.get()));
        QTest::keyClick(panel.view.get(), Qt::Key_Comma, Qt::ControlModifier);
        QCOMPARE(panel.calls, QStringList{"openSettings"});
    }

    void aDragOutsideTheControlsMovesThePanel() {
        Panel panel(localTV());
        panel.view->show();
        QWidget *screen = panel.view->screenView();
        const QPoint start(60, 60);
        QTest::mousePress(screen, Qt::LeftButton, {}, start);
        QTest::mouseMove(screen, start + QPoint(2, 1)); // under 4 points: not yet a drag
        QVERIFY(panel.calls.isEmpty());
        // The moves end 5, 8 and 11 points right of the start, each past the threshold of 4, and
        // each one asks for the drag again. Hence three equal entries below, not one.
        for (int step = 1; step <= 3; ++step) {
            // Built by hand to state the buttons exactly: NoButton because a move changes none,
            // LeftButton because it is held throughout. Without the held button this would be
            // plain hovering.
            QMouseEvent move(QEvent::MouseMove, start + QPoint(3 * step + 2, 0),
                             screen->mapToGlobal(start + QPoint(3 * step + 2, 0)), Qt::NoButton, Qt::LeftButton, {});
            QApplication::sendEvent(screen, &move);
        }
        QTest::mouseRelease(screen, Qt::LeftButton, {}, start + QPoint(11, 0));
        QCOMPARE(panel.calls, (QStringList{"beginPanelDrag", "beginPanelDrag", "beginPanelDrag"}));
        panel.click(panel.button("menuToggle")); // a control's own press is no drag
        QCOMPARE(panel.calls.size(), 3);
    }

    void thePanelInEveryState_data() {
        QTest::addColumn<QString>("state");
        QTest::newRow("no-tv");
        QTest::newRow("reachable");
        QTest::newRow("keys-only-two-screens");
        QTest::newRow("unreachable");
        QTest::newRow("menu-open");
        QTest::newRow("notices-detached");
    }
    // The data tag alone selects the state, so renaming a row changes what is set up here as well
    // as the picture's name.
    void thePanelInEveryState() {
        const QString state = QTest::currentDataTag();
        const bool keysOnly = state.startsWith("keys-only");
        std::optional<TVRecord> tv;
        if (state != "no-tv")
            tv = std::move(localTV(keysOnly ? TVDriverKind::androidTV : TVDriverKind::upnp).name("[TV] Living Room"));
        // No adapter in the notices state, so that all three notices appear together with the
        // Close button. The updater is always present, which gives the open menu its longest list.
        Panel panel(tv, state == "notices-detached" ? 0 : 1, keysOnly ? 2 : 1, true);
        panel.services->cecMonitor().start();
        panel.services->cecMonitor().applyMessage("RX: TV -> Broadcast: <Report Power Status>");
        // Set after Panel has refreshed the model, so the picture shows this status and not
        // whatever the refresh left. Without a TV neither branch runs.
        if (state == "unreachable")
            Access::setStatus(panel.store(), Status::unreachable("The request timed out."));
        else if (tv)
            Access::setStatus(panel.store(), Status::reachable(keysOnly ? std::optional<qint64>() : 18, false));
        if (state == "notices-detached") {
            Access::setIsRefused(panel.store(), true);
            panel.services.keyTap.trusted = false;
            panel.services->keyRouter().refreshKeyTap();
            panel.model.setPanelDetached(true);
        }
        // In place before show(), which is when the view reads the shortcuts for its tooltips.
        panel.services.hotKeys.glyphs = {{Action::remoteMode, "Alt+Super+K"}};
        panel.view->show();
        panel.view->setMenuOpen(state == "menu-open");
        applyTVWindowStyle(panel.view.get()); // the panel's window shows the content over the background
        QVERIFY(QTest::qWaitForWindowExposed(panel.view.get()));
        QVERIFY(saveInBothAppearances(panel.view.get(), "panel-content-" + state));
    }
};

HALVORANE_TEST_MAIN_ON_PRIVATE_X_SERVER(TestTVMenuView)
#include "tst_TVMenuView.moc"
