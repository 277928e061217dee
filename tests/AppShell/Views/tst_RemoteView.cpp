// The on-screen remote drawn from what remote mode and the services say: its header, its power and
// typing buttons, the keypad's availability, lit keys and hints, the clicks it hands on, dragging,
// and its screenshots.

#include "AppShell/Views/Remote/RemoteButtonStyle.h"
#include "AppShell/Views/Remote/RemoteView.h"
#include "AppShell/Views/Remote/TVFittingLabel.h"
#include "support/Artefacts.h"
#include "support/OnScreenRemoteMode.h"
#include "support/PrivateXServer.h"
#include "support/TVRecord.h"

#include <QApplication>
#include <QSignalSpy>
#include <QtTest>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#undef Status

using namespace halvorane;
using namespace halvorane::test;
using Plain = TVRemoteKey::Plain;
using StatusKind = TVStore::Status::Kind;

// QTest::addColumn and QFETCH carry the values as QVariants, which needs the types to be known to
// Qt's meta-type system.
Q_DECLARE_METATYPE(RemoteViewContent)
Q_DECLARE_METATYPE(RemoteView::ControlState)

namespace {

// The header is expected to show "Living Room", so this name also covers the removal of the "[TV]
// " prefix.
TVIdentity roku() { return TVRecord(TVDriverKind::roku).name("[TV] Living Room"); }
TVIdentity androidTV() { return TVRecord(TVDriverKind::androidTV).name("Bedroom TV"); }

// Remote mode on a TV, as it opens.
RemoteViewContent onTV(const TVIdentity &tv, StatusKind status = StatusKind::reachable) {
    // The features come from the TV's own identity, so the driver kind chosen by the caller
    // decides which keys the view enables. Fields not set here keep their defaults, and the tests
    // rely on these: power, for instance, has to be controllable and not busy.
    RemoteViewContent content;
    content.tv = tv;
    content.status = status;
    content.features = tv.tvFeatures();
    content.typistStatuses = {std::nullopt, std::nullopt};
    content.exitKey = "Alt+Super+K";
    content.appName = "Halvorane";
    return content;
}

RemoteViewContent noTV() {
    // The TV, the features and the exit key stay unset. The two typist statuses are still given,
    // as the header looks at both while typing.
    RemoteViewContent content;
    content.typistStatuses = {std::nullopt, std::nullopt};
    content.appName = "Halvorane";
    return content;
}

RemoteViewContent typing(RemoteViewContent content, const QString &text,
                         QList<std::optional<QString>> statuses = {std::nullopt, std::nullopt}) {
    // The content is taken by value, so the caller's copy isn't switched to typing. In the
    // statuses the TV's typist comes first and the box's second, and the header prefers them in
    // that order.
    content.isTyping = true;
    content.text = text;
    content.typistStatuses = statuses;
    return content;
}

bool same(const TVDynamicColor &a, const TVDynamicColor &b) {
    // A dynamic colour has one value for each appearance. Both have to match, or two colours that
    // agree only in the dark would count as the same.
    return a.darkValue() == b.darkValue() && a.lightValue() == b.lightValue();
}

// The keys that send remote keys, by their names, that are enabled.
QStringList enabledKeys(const RemoteView &view) {
    // The names come in the order of RemoteKeypadKeys::all(), which the tests' expected lists
    // follow. The volume buttons aren't among them and are checked separately.
    QStringList names;
    for (const RemoteKeyInfo &info : RemoteKeypadKeys::all())
        if (view.keypad()->key(info.name)->isEnabled())
            names << info.name;
    return names;
}

// Another X client that presses and holds keys through XTest.
class Keyboard {
public:
    // A connection of its own, so the keys reach the view's program from the server like those of
    // a real keyboard.
    Keyboard() : m_display(XOpenDisplay(nullptr)) {}
    ~Keyboard() { XCloseDisplay(m_display); }
    // A key pressed here stays down on the server until a second call releases it, so a caller can
    // look at the view in between.
    void key(KeySym keysym, bool press) {
        XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, keysym), press, CurrentTime);
        XFlush(m_display);
    }

private:
    Display *m_display;
};

} // namespace

// A slot whose name ends in _data fills a table, and Qt Test runs the slot without that ending
// once for each row. Most tests render a RemoteViewContent into a view of their own and read its
// widgets back, so they need no remote mode. Two tests near the end start remote mode itself, to
// check that its state reaches the view and that clicks and keys reach the TV.
class TestRemoteView : public QObject {
    Q_OBJECT
private slots:
    void theHeaderSaysWhatTheKeyboardDoes_data() {
        QTest::addColumn<RemoteViewContent>("content");
        QTest::addColumn<QStringList>("lines");
        RemoteViewContent noShortcut = onTV(roku());
        // With no exit key there is nothing to say about closing, and the line has room for the
        // longer "channel number".
        noShortcut.exitKey.reset();
        QTest::newRow("no TV") << noTV() << QStringList{"", "The keyboard controls the TV", "0–9: channel number"};
        QTest::newRow("with the shortcut")
            << onTV(roku())
            << QStringList{"Living Room", "The keyboard controls the TV", "Alt+Super+K closes\u20280–9: channel"};
        QTest::newRow("without the shortcut")
            << noShortcut << QStringList{"Living Room", "The keyboard controls the TV", "0–9: channel number"};
        // While the text is empty, the second line shows a prompt in its place, and the title does
        // without a TV's name.
        QTest::newRow("typing on no TV") << typing(noTV(), "")
                                         << QStringList{"Typing on the TV", "Type the text for the TV.",
                                                        "Return: done · Esc or Tab: back"};
        QTest::newRow("typing") << typing(onTV(androidTV()), "star wars")
                                << QStringList{"Typing on Bedroom TV", "star wars", "Return: done · Esc or Tab: back"};
        // A status replaces the line of key help. The first typist has none here, so the second
        // one's is shown.
        QTest::newRow("the box's status when the TV's typist has none")
            << typing(onTV(androidTV()), "a", {std::nullopt, "Stick has no text box open."})
            << QStringList{"Typing on Bedroom TV", "a", "Stick has no text box open."};
        // Both typists have a status, and the first one in the list wins.
        QTest::newRow("the TV's status first")
            << typing(onTV(androidTV()), "a", {"Connecting to Bedroom TV…", "Stick has no text box open."})
            << QStringList{"Typing on Bedroom TV", "a", "Connecting to Bedroom TV…"};
    }
    void theHeaderSaysWhatTheKeyboardDoes() {
        QFETCH(RemoteViewContent, content);
        QFETCH(QStringList, lines);
        // The lines are checked twice: as the static function works them out, and below as the
        // labels show them after a render. A failure tells which of the two steps is wrong.
        QCOMPARE(RemoteView::headerLines(content), lines);
        RemoteView view;
        view.render(content);
        QStringList shown;
        for (const TVFittingLabel *label : view.shownHeaderLabels())
            shown << label->text();
        QCOMPARE(shown, lines);
    }

    void theDotShowsWhetherTheTVAnswers() {
        QVERIFY(same(RemoteView::statusDotColor(StatusKind::reachable), TVPalette::green()));
        QVERIFY(same(RemoteView::statusDotColor(StatusKind::unreachable), TVPalette::red()));
        // A TV that isn't configured and one still being checked share amber, as neither is known
        // to answer or to fail.
        QVERIFY(same(RemoteView::statusDotColor(StatusKind::notConfigured), TVPalette::amber()));
        QVERIFY(same(RemoteView::statusDotColor(StatusKind::checking), TVPalette::amber()));
    }

    void thePowerButtonFollowsTheHardwareAndThePowerActions_data() {
        QTest::addColumn<bool>("canControlPower");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<RemoteView::ControlState>("state");
        const QString noCEC = "This computer can't turn the TV off: it has no HDMI-CEC.";
        QTest::newRow("idle") << true << false << RemoteView::ControlState{true, "Turn Off TV"};
        QTest::newRow("busy") << true << true << RemoteView::ControlState{false, "Turn Off TV"};
        QTest::newRow("no HDMI-CEC") << false << false << RemoteView::ControlState{false, noCEC};
        // Missing hardware outranks a running action: the button is off in both cases, but the
        // tooltip gives the reason that waiting won't change.
        QTest::newRow("no HDMI-CEC and busy") << false << true << RemoteView::ControlState{false, noCEC};
    }
    void thePowerButtonFollowsTheHardwareAndThePowerActions() {
        QFETCH(bool, canControlPower);
        QFETCH(bool, busy);
        QFETCH(RemoteView::ControlState, state);
        RemoteViewContent content = onTV(roku());
        content.canControlPower = canControlPower;
        content.isPowerBusy = busy;
        QCOMPARE(RemoteView::powerButtonState(content), state);
        RemoteView view;
        view.render(content);
        QCOMPARE(view.powerButton()->isEnabled(), state.isEnabled);
        // Being disabled and looking disabled are separate properties of the button, so both have
        // to follow the state.
        QCOMPARE(view.powerButton()->isDimmed(), !state.isEnabled);
        QCOMPARE(view.powerButton()->toolTip(), state.toolTip);
        // The accessible name stays the same in every row, even where the tooltip explains why the
        // button is off.
        QCOMPARE(view.powerButton()->accessibleName(), QString("Turn Off TV"));
    }

    void theTypingToggleNeedsATVThatTakesText_data() {
        QTest::addColumn<RemoteViewContent>("content");
        QTest::addColumn<RemoteView::ControlState>("state");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("lit");
        // The tooltip is used only to explain why the toggle is off. When it can be used, the
        // tooltip is empty and the title says enough.
        const RemoteView::ControlState unavailable{false, "Typing isn't available on this TV."};
        QTest::newRow("no TV") << noTV() << unavailable << "Type text · Tab" << false;
        QTest::newRow("a TV that takes text")
            << onTV(roku()) << RemoteView::ControlState{true, ""} << "Type text · Tab" << false;
        // While typing, the same button ends it, so its title names the way out and it is lit.
        QTest::newRow("typing") << typing(onTV(roku()), "x") << RemoteView::ControlState{true, ""}
                                << "Done typing · Esc" << true;
    }
    void theTypingToggleNeedsATVThatTakesText() {
        QFETCH(RemoteViewContent, content);
        QFETCH(RemoteView::ControlState, state);
        QFETCH(QString, title);
        QFETCH(bool, lit);
        QCOMPARE(RemoteView::typingToggleState(content), state);
        RemoteView view;
        view.render(content);
        RemoteButton *toggle = view.typingToggle();
        QCOMPARE(toggle->isEnabled(), state.isEnabled);
        QCOMPARE(toggle->toolTip(), state.toolTip);
        QCOMPARE(toggle->label().text, title);
        QCOMPARE(toggle->isShownLit(), lit);
        // A lit button is filled, so its label takes the background colour. The palette colour is
        // resolved against the toggle because its value depends on the widget's appearance.
        if (lit)
            QCOMPARE(toggle->labelColor(), TVPalette::background().resolve(toggle));
    }

    void withoutATVOnlyTheVolumeKeysWork() {
        RemoteView view;
        view.render(noTV());
        QCOMPARE(enabledKeys(view), QStringList{});
        // Volume doesn't depend on the TV's features, so these two stay on when each key in the
        // list above is off.
        QVERIFY(view.keypad()->volumeUp()->isEnabled());
        QVERIFY(view.keypad()->volumeDown()->isEnabled());
        QCOMPARE(view.keypad()->key("Guide")->toolTip(), QString("Guide isn't available on this TV."));
        QCOMPARE(view.keypad()->key("Red")->toolTip(), QString("Red isn't available on this TV."));
        QVERIFY(!view.keypad()->appRow()->isEnabled());
        QCOMPARE(view.keypad()->appRow()->toolTip(), QString("Opening apps isn't available on this TV."));
    }

    void aKeyTheTVLacksIsTheOnlyOneOff() {
        RemoteView view;
        // A TV with all the keys is rendered first. The Roku that follows then has to switch keys
        // off in a view where they were on.
        view.render(onTV(androidTV()));
        QCOMPARE(enabledKeys(view).size(), RemoteKeypadKeys::all().size());
        view.render(onTV(roku())); // a Roku has no guide, menu or colour keys
        QStringList lacking;
        for (const RemoteKeyInfo &info : RemoteKeypadKeys::all())
            if (!enabledKeys(view).contains(info.name))
                lacking << info.name;
        QCOMPARE(lacking, (QStringList{"Menu", "Guide", "Red", "Green", "Yellow", "Blue"}));
        // The keypad hands out its keys as a common button type. Dimming and lighting belong to
        // RemoteButton, hence the cast.
        auto *guide = qobject_cast<RemoteButton *>(view.keypad()->key("Guide"));
        QVERIFY(guide->isDimmed());
        QCOMPARE(guide->toolTip(), QString("Guide isn't available on this TV."));
        // A key that works has its plain name as its tooltip, without the reason given for missing
        // ones.
        QCOMPARE(view.keypad()->key("Info")->toolTip(), QString("Info"));
        QVERIFY(view.keypad()->appRow()->isEnabled());
        QVERIFY(view.keypad()->appRow()->toolTip().isEmpty());
    }

    void aHeldKeyLightsItsButtonOnly() {
        RemoteView view;
        RemoteViewContent content = onTV(androidTV());
        // One ordinary key and one colour key, because they are different classes and each has its
        // own way to tell whether it is lit.
        content.held = {Plain::info, Plain::red};
        view.render(content);
        auto *info = qobject_cast<RemoteButton *>(view.keypad()->key("Info"));
        QVERIFY(info->isShownLit());
        QCOMPARE(info->fillColor(), TVPalette::green().resolve(info));
        QCOMPARE(info->labelColor(), TVPalette::background().resolve(info));
        QVERIFY(qobject_cast<RemoteColourKey *>(view.keypad()->key("Red"))->isLit());
        QVERIFY(!qobject_cast<RemoteButton *>(view.keypad()->key("Guide"))->isShownLit());
        QVERIFY(!view.keypad()->volumeUp()->isShownLit());
        // The held set is replaced, not added to: Info and Red have to go out in the same render
        // that lights OK.
        content.held = {Plain::ok};
        view.render(content);
        QVERIFY(!info->isShownLit());
        QVERIFY(qobject_cast<RemoteButton *>(view.keypad()->key("OK"))->isShownLit());
        QVERIFY(!qobject_cast<RemoteColourKey *>(view.keypad()->key("Red"))->isLit());
    }

    void anIdleArrowShowsOnlyItsLabelAndLightsWhilePressed() {
        RemoteView view;
        view.render(onTV(androidTV()));
        view.show();
        auto *up = qobject_cast<RemoteButton *>(view.keypad()->key("Up"));
        QCOMPARE(up->fillColor(), QColor(Qt::transparent));
        QCOMPARE(up->size(), QSize(36, 34));
        // The point (18, 17) is the middle of the 36 by 34 button. The press lights it without any
        // held key in the content.
        QTest::mousePress(up, Qt::LeftButton, {}, QPoint(18, 17));
        QCOMPARE(up->fillColor(), TVPalette::green().resolve(up));
        QCOMPARE(up->labelColor(), TVPalette::background().resolve(up));
        QTest::mouseRelease(up, Qt::LeftButton, {}, QPoint(18, 17));
        // Nothing is rendered between press and release, so the button itself has to drop the
        // fill.
        QCOMPARE(up->fillColor(), QColor(Qt::transparent));
    }

    void hintsShowTheUsersKeys() {
        RemoteView view;
        RemoteViewContent content = onTV(androidTV());
        view.render(content);
        // One hint serves both channel keys: the stroke for channel up, a space, then the one for
        // channel down.
        QCOMPARE(view.keypad()->hint("channel")->text(), QString("+ −"));
        QCOMPARE(view.keypad()->hint("volume")->text(), QString("volume keys"));
        QCOMPARE(view.keypad()->hint("Back")->text(), QString("Esc"));
        QCOMPARE(view.keypad()->hint("Home")->text(), QString("H"));
        QCOMPARE(qobject_cast<RemoteButton *>(view.keypad()->key("OK"))->label().hint, QString("Return"));
        QCOMPARE(qobject_cast<RemoteButton *>(view.keypad()->key("Left"))->label().hint, QString("Left"));
        // Only channel up is changed, so the shared hint goes from "+ −" to "J −". The hint shows
        // the stroke's own text, as with "Shift+H" for Home below.
        content.keys.custom.insert(RemoteCommand::channelUp, RemoteKeyMap::Stroke{38, false, "J"});
        content.keys.custom.insert(RemoteCommand::home, RemoteKeyMap::Stroke{4, true, "Shift+H"});
        view.render(content);
        QCOMPARE(view.keypad()->hint("channel")->text(), QString("J −"));
        QCOMPARE(view.keypad()->hint("Home")->text(), QString("Shift+H"));
        // A key without a custom stroke keeps its default hint.
        QCOMPARE(view.keypad()->hint("Back")->text(), QString("Esc"));
    }

    // The default keys' names, long as Linux desktops write them, and the header's keys line are
    // read in full in the view's own widths, at a readable size: they wrap ("Shift+" above "Space")
    // before they shrink far or are cut.
    void theKeyNamesAreReadInFull() {
        RemoteView view;
        view.render(onTV(androidTV()));
        view.show();
        // The labels are measured at their real widths, so the window has to be laid out and on
        // screen first.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QList<const TVFittingLabel *> labels;
        for (const char *name : {"Rewind", "Pause", "Play", "Fast Forward", "Back", "Home", "Menu", "channel"})
            labels << view.keypad()->hint(name);
        // The last header label holds the line about the keys.
        labels << view.shownHeaderLabels().last();
        // Wrapping drops the space at a line break: "Fast Forward" on two lines joins to
        // "FastForward". Without spaces on either side the comparison finds only letters that were
        // cut. The text is taken by value, so removeIf leaves the label's text alone.
        const auto withoutSpaces = [](QString text) { return text.removeIf([](QChar c) { return c.isSpace(); }); };
        for (const TVFittingLabel *label : std::as_const(labels)) {
            const TVFittingLabel::Layout layout = label->layoutFor(label->width());
            const QString shown = layout.lines.join(QString());
            QVERIFY2(withoutSpaces(shown) == withoutSpaces(label->text()),
                     qPrintable(label->text() + " is shown as " + layout.lines.join(" / ")));
            // Shrinking is allowed down to 10 pixels.
            QVERIFY2(layout.pixelSize >= 10, qPrintable(label->text() + QString(" at %1 px").arg(layout.pixelSize)));
        }
    }

    void clicksAreHandedOn() {
        RemoteView view;
        // Clicking a disabled button does nothing, so this test needs a TV that has the keys it
        // clicks.
        view.render(onTV(androidTV()));
        QList<TVRemoteKey> pressed;
        connect(&view, &RemoteView::pressed, this, [&pressed](const TVRemoteKey &key) { pressed << key; });
        QList<MediaKey> volume;
        connect(&view, &RemoteView::volumePressed, this, [&volume](MediaKey key) { volume << key; });
        QSignalSpy power(&view, &RemoteView::powerOffClicked);
        QSignalSpy toggle(&view, &RemoteView::typingToggled);
        QSignalSpy close(&view, &RemoteView::closeClicked);
        view.keypad()->key("Home")->click();
        view.keypad()->key("Netflix")->click();
        view.keypad()->key("Channel Down")->click();
        // Volume goes out through a signal of its own, as a MediaKey and not as a TVRemoteKey, so
        // it must not turn up in the list of pressed keys.
        view.keypad()->volumeDown()->click();
        view.powerButton()->click();
        view.typingToggle()->click();
        view.closeButton()->click();
        // The order of the list is the order of the clicks. Netflix arrives as an app key, though
        // it is found by name like the others.
        QVERIFY(pressed == (QList<TVRemoteKey>{Plain::home, TVRemoteKey::app(TVApp::netflix), Plain::channelDown}));
        QVERIFY(volume == QList<MediaKey>{MediaKey::volumeDown});
        QCOMPARE(power.size(), 1);
        QCOMPARE(toggle.size(), 1);
        QCOMPARE(close.size(), 1);
    }

    void noButtonTakesTheKeyboardFocus() {
        RemoteView view;
        // A button with the focus would handle keys such as Space itself, and they wouldn't be
        // free for the remote. The search covers nested buttons too, so one added later is checked
        // as well.
        for (const QAbstractButton *button : view.findChildren<QAbstractButton *>())
            QCOMPARE(button->focusPolicy(), Qt::NoFocus);
    }

    void theRemoteIsAsWideAsAllowed() {
        RemoteView view;
        view.render(onTV(androidTV()));
        // Gives the view the size its layout asks for, as it is never shown here.
        view.adjustSize();
        // The contents are 192 pixels wide, which leaves 224 - 192 = 32 pixels for the two sides
        // together.
        QCOMPARE(view.width(), 224);
        QCOMPARE(view.keypad()->width(), 192);
        QCOMPARE(view.typingToggle()->width(), 192);
        QCOMPARE(view.header()->size(), QSize(192, 68));
    }

    void draggingTheBodyMovesThePanel() {
        RemoteView view;
        // Without a frame, the window's position is that of its contents, so the distance dragged
        // can be compared directly.
        view.setWindowFlags(Qt::FramelessWindowHint | Qt::Tool);
        view.render(onTV(androidTV()));
        view.move(300, 100);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Read after the window is shown, so the check holds even if it wasn't placed exactly at
        // (300, 100).
        const QPoint start = view.pos();
        const QPoint onHeader = view.header()->geometry().center();
        QTest::mousePress(&view, Qt::LeftButton, {}, onHeader);
        // Built by hand so that the event carries the left button as held down, and a global
        // position that fits the local one. From (300, 100) the drag should end at (340, 125).
        QMouseEvent move(QEvent::MouseMove, QPointF(onHeader + QPoint(40, 25)),
                         QPointF(view.mapToGlobal(onHeader + QPoint(40, 25))), Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(&view, &move);
        QTest::mouseRelease(&view, Qt::LeftButton, {}, onHeader + QPoint(40, 25));
        // The window system carries out the move, so the new position may take a moment to arrive.
        QTRY_COMPARE(view.pos(), start + QPoint(40, 25));
    }

    // The remote in remote mode's panel: it follows remote mode's state and hands its clicks on.
    void theRemoteOfRemoteModeFollowsItsState() {
        OnScreenRemoteMode mode;
        mode.remote().enterRemoteMode();
        QTRY_VERIFY(mode.view());
        RemoteView *view = mode.view();
        QCOMPARE(view->content().tv->tvDisplayName(), QString("Bedroom TV"));
        QCOMPARE(view->content().exitKey, std::optional<QString>("Alt+Super+K"));
        // The number identifies the held key, and the release has to give the same one. The view
        // is checked without waiting: a change of state has to reach it before the call returns.
        mode.remote().state().hold(34, Plain::info);
        QVERIFY(qobject_cast<RemoteButton *>(view->keypad()->key("Info"))->isShownLit());
        mode.remote().state().release(34);
        QVERIFY(!qobject_cast<RemoteButton *>(view->keypad()->key("Info"))->isShownLit());

        view->keypad()->key("Home")->click();
        // Sending to the TV isn't finished when click() returns, unlike the changes of state
        // around it, so this check waits.
        QTRY_COMPARE(mode.tv->sent, QList<TVRemoteKey>{Plain::home});
        view->typingToggle()->click();
        QVERIFY(mode.remote().state().isTyping());
        QCOMPARE(RemoteView::headerLines(view->content()).first(), QString("Typing on Bedroom TV"));
        // The second click on the same toggle has to end typing, not start it again.
        view->typingToggle()->click();
        QVERIFY(!mode.remote().state().isTyping());
        view->closeButton()->click();
        QVERIFY(!mode.remote().isOpen());
    }

    // A key held on the keyboard lights its button until it is let go.
    void aHeldKeyboardKeyLightsItsButton() {
        OnScreenRemoteMode mode;
        mode.remote().enterRemoteMode();
        // The key goes to whichever window has the focus, so the panel must have it before the
        // press.
        QTRY_VERIFY(mode.panelWindow()->isActiveWindow());
        auto *info = qobject_cast<RemoteButton *>(mode.view()->keypad()->key("Info"));
        Keyboard keyboard;
        keyboard.key(XK_i, true);
        // The press travels from the server through the panel to remote mode's state and back to
        // the button, so both the lighting and the going out are waited for.
        QTRY_VERIFY(info->isShownLit());
        QCOMPARE(info->fillColor(), TVPalette::green().resolve(info));
        keyboard.key(XK_i, false);
        QTRY_VERIFY(!info->isShownLit());
        // Holding the key and letting it go counts as one Info, not one for each event.
        QTRY_COMPARE(mode.tv->sent, QList<TVRemoteKey>{Plain::info});
    }

    void screenshots() {
        RemoteView view;
        view.setWindowFlags(Qt::FramelessWindowHint | Qt::Tool);
        // One view is used for all the pictures. Each render has to clear what the one before it
        // showed, such as the typed text or the lit keys.
        view.render(onTV(androidTV()));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(saveInBothAppearances(&view, "remote"));

        // The text is longer than the header can show on a line, so the picture shows how the
        // label deals with it.
        view.render(typing(onTV(androidTV()),
                           "the quick brown fox jumps over the lazy dog and keeps on typing into the search box",
                           {"Typing into the text box on Bedroom TV.", std::nullopt}));
        QVERIFY(saveInBothAppearances(&view, "remote-typing-long-text"));

        RemoteViewContent held = onTV(androidTV());
        // An ordinary key, a channel key, a colour key and an app, so that the kinds of lit button
        // appear in one picture.
        held.held = {Plain::ok, Plain::channelUp, Plain::red, TVRemoteKey::app(TVApp::youTube)};
        view.render(held);
        QVERIFY(saveInBothAppearances(&view, "remote-held-keys"));

        RemoteViewContent rokuContent = onTV(roku(), StatusKind::unreachable);
        // Puts the disabled power button in the same picture as the red dot and the keys a Roku
        // lacks.
        rokuContent.canControlPower = false;
        view.render(rokuContent);
        QVERIFY(saveInBothAppearances(&view, "remote-roku-unreachable"));

        view.render(noTV());
        QVERIFY(saveInBothAppearances(&view, "remote-no-tv"));
    }
};

// The test presses keys and moves windows: not on the shared server.
HALVORANE_TEST_MAIN_ON_PRIVATE_X_SERVER(TestRemoteView)
#include "tst_RemoteView.moc"
