/*
 * Runs remote mode: a panel that takes the keyboard and turns key presses into TV keys or typed
 * text. m_panel is the mark of the mode being on, and keeping the screen awake follows from it and
 * the setting. Leaving means closePanel and then tearDownPanel, whether the user exits or the
 * panel loses the keyboard. Screen saver and lock notices decide through
 * m_reopensWhenScreenReturns and m_idleCloseTime whether the panel comes back.
 * observeScreenSaverAndLock must have been called for those notices to arrive.
 */
#include "AppShell/RemoteModeController.h"

#include "AppShell/BoxTypist.h"
#include "AppShell/CECSupport.h"
#include "AppShell/GlobalHotKeys.h"
#include "AppShell/PowerActions.h"
#include "AppShell/TVKeySender.h"
#include "AppShell/VolumeKeyRouter.h"
#include "CoreKit/LogChannel.h"
#include "Platform/FrontApplication.h"
#include "Platform/IdleTime.h"
#include "Platform/UserDefaults.h"
#include "TVKit/RemoteKeys.h"
#include "TVKit/TVStore.h"

#include <QGuiApplication>
#include <QLocale>
#include <QPointer>
#include <QScreen>
#include <cmath>

namespace halvorane {

namespace {

// The panel's place: this far from the right edge and below the top of the main screen's
// visible frame.
constexpr int rightMargin = 24;
constexpr int topMargin = 10;

// A key without a plain form gives an empty optional, which equals none of the four, so the answer
// is false.
bool isArrow(const TVRemoteKey &key) {
    using Plain = TVRemoteKey::Plain;
    const std::optional<Plain> plain = key.plainKey();
    return plain == Plain::up || plain == Plain::down || plain == Plain::left || plain == Plain::right;
}

QString sizeText(QSize size) {
    return QString::number(size.width()) + QLatin1Char('x') + QString::number(size.height());
}

} // namespace

RemoteModeController::RemoteModeController(TVStore &tvStore, TVKeySender &keySender, QList<BoxTypist *> typists,
                                           GlobalHotKeys &hotKeys, RemoteKeyStore &remoteKeys, PowerActions &power,
                                           CECSupport &cec, VolumeKeyRouter &keyRouter, QString appName,
                                           Dependencies dependencies, QObject *parent)
    : QObject(parent), m_tvStore(tvStore), m_keySender(keySender), m_typists(std::move(typists)), m_hotKeys(hotKeys),
      m_remoteKeys(remoteKeys), m_power(power), m_cec(cec), m_keyRouter(keyRouter), m_appName(std::move(appName)),
      m_dependencies(std::move(dependencies)) {
    // As QObject children, the typists are destroyed with this controller.
    for (BoxTypist *typist : std::as_const(m_typists))
        typist->setParent(this);
}

// Closes the panel without tearDownPanel, so destruction sends the typists no calls and logs no
// "Remote mode off".
RemoteModeController::~RemoteModeController() {
    if (m_panel)
        closePanel();
}

QString RemoteModeController::noticeName(ScreenSaver::Notice notice) {
    switch (notice) {
    case ScreenSaver::Notice::screenSaverStarted: return QStringLiteral("com.apple.screensaver.didstart");
    case ScreenSaver::Notice::screenSaverStopped: return QStringLiteral("com.apple.screensaver.didstop");
    case ScreenSaver::Notice::screenLocked: return QStringLiteral("com.apple.screenIsLocked");
    case ScreenSaver::Notice::screenUnlocked: return QStringLiteral("com.apple.screenIsUnlocked");
    }
    return {};
}

void RemoteModeController::observeScreenSaverAndLock() {
    connect(&m_dependencies.screenSaver, &ScreenSaver::notified, this, &RemoteModeController::screenStateChanged);
}

// Without a screen the answer is empty, and enterRemoteMode then leaves the panel where it was
// created.
std::optional<QRect> RemoteModeController::mainScreenFrame() const {
    if (m_dependencies.mainScreenFrame)
        return m_dependencies.mainScreenFrame();
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        return screen->availableGeometry();
    return std::nullopt;
}

RemoteViewFields RemoteModeController::makeRemoteView() {
    // The panel is deleted later than it is closed, so its actions can outlive this controller;
    // they check the pointer before use.
    QPointer<RemoteModeController> self(this);
    RemoteActions actions{
        [self](TVRemoteKey key) {
            if (self)
                self->m_keySender.sendKey(std::move(key), false);
        },
        [self](MediaKey key) {
            if (self)
                self->m_keyRouter.pressKey(key, false);
        },
        [self] {
            if (!self)
                return;
            // Remote mode ends first, which closes the panel and lets go of the keep-awake
            // activity before the displays are put to sleep.
            self->exitRemoteMode();
            self->m_power.turnTVOff(PowerActions::Source::remote);
        },
        [self] {
            if (self && self->m_state.isTyping())
                self->stopTyping();
            else if (self)
                self->startTyping();
        },
        [self] {
            if (self)
                self->exitRemoteMode();
        },
    };
    return RemoteViewFields{&m_state,
                            &m_tvStore,
                            m_typists,
                            &m_power,
                            CECSupport::countsAsPresent(m_cec.hardwareCount()),
                            m_remoteKeys.map(),
                            m_hotKeys.displayString(GlobalHotKeys::Action::remoteMode),
                            m_appName,
                            std::move(actions)};
}

// Does nothing unless a TV is selected and offers remote keys. That holds for the automatic
// reopening too, since the selection may have changed while the screen was away.
void RemoteModeController::enterRemoteMode() {
    const std::optional<TVIdentity> &tv = m_tvStore.selected();
    if (!tv || !m_tvStore.features().testFlag(TVFeature::remoteKeys))
        return;
    // Opening the panel uses up any remembered reopening, and typing starts off with an empty
    // text.
    m_reopensWhenScreenReturns = false;
    m_idleCloseTime.reset();
    m_state.setIsTyping(false);
    m_state.setText(QString());
    std::unique_ptr<RemotePanel> made = m_dependencies.makePanel(makeRemoteView());
    RemotePanel *panel = made.get();
    connect(panel, &RemotePanel::keyDown, this, &RemoteModeController::handleRemoteKey);
    connect(panel, &RemotePanel::keyUp, this, &RemoteModeController::handleKeyUp);
    connect(panel, &RemotePanel::becameKey, this,
            [] { LogChannel::ui().info(QStringLiteral("Remote mode has the keyboard")); });
    connect(panel, &RemotePanel::resignedKey, this, &RemoteModeController::keyboardLost);
    const QSize size = panel->size();
    const std::optional<QRect> screen = mainScreenFrame();
    // With a visible frame at 0,27 that is 1920 wide and a panel 300 wide, x is 0 + 1920 - 300 -
    // 24 = 1596 and y is 27 + 10 = 37.
    if (screen)
        panel->moveTo(QPoint(screen->x() + screen->width() - size.width() - rightMargin, screen->y() + topMargin));
    // Must come before updateKeepAwake, which reads m_panel, and before the panel is shown,
    // because keyboardLost ignores a loss while m_panel is empty.
    m_panel.reset(made.release());
    updateKeepAwake();
    LogChannel::ui().info(QStringLiteral("Remote mode on: ") + tv->tvDisplayName() + QStringLiteral(", window ") +
                          sizeText(size) + QStringLiteral(", screen ") +
                          sizeText(screen ? screen->size() : QSize(0, 0)));
    panel->makeKeyAndOrderFront();
}

void RemoteModeController::exitRemoteMode() {
    // Cleared even when no panel is open, so leaving remote mode also calls off a reopening that
    // waits for the screen to return.
    m_reopensWhenScreenReturns = false;
    m_idleCloseTime.reset();
    if (!m_panel)
        return;
    closePanel();
    tearDownPanel();
}

// Needs an open panel. m_panel is emptied and the signals are disconnected before close, so losing
// the keyboard through the closing cannot lead back into keyboardLost. Deletion is deferred
// because the call may come from one of the panel's own signals or actions.
void RemoteModeController::closePanel() {
    std::unique_ptr<RemotePanel, DeleteLater> panel = std::move(m_panel);
    disconnect(panel.get(), nullptr, this, nullptr);
    panel->close();
}

// Call after closePanel: updateKeepAwake releases the screen only once m_panel is empty. All
// typists are stopped before the first is asked to show a failure.
void RemoteModeController::tearDownPanel() {
    m_state.setIsTyping(false);
    m_state.setHeld({});
    for (BoxTypist *typist : std::as_const(m_typists))
        typist->stopTyping();
    for (BoxTypist *typist : std::as_const(m_typists))
        typist->showTypingFailure();
    updateKeepAwake();
    LogChannel::ui().info(QStringLiteral("Remote mode off"));
}

// While typing, the whole event goes to handleTypingKey. Otherwise the order sets the priority:
// Tab, then Escape, then digits, then the user's key map. A 5 is therefore sent as the digit even
// if the map gives that key a command.
void RemoteModeController::handleRemoteKey(const VirtualKeyEvent &event) {
    if (m_state.isTyping()) {
        handleTypingKey(event);
        return;
    }
    const bool commandHeld = event.has(ModifierMask::control | ModifierMask::option | ModifierMask::command);
    if (event.keyCode == VirtualKey::tab && !commandHeld) {
        // Tab is used up here even when the TV takes no text, so it does not reach the key map.
        if (m_tvStore.features().testFlag(TVFeature::text))
            startTyping();
        return;
    }
    if (commandHeld)
        return;
    std::optional<TVRemoteKey> key;
    if (event.keyCode == VirtualKey::escape)
        key = TVRemoteKey::Plain::back;
    else if (const std::optional<int> digit = singleDigit(event.charactersIgnoringModifiers.toLower()))
        key = TVRemoteKey::digit(*digit);
    else if (const std::optional<RemoteCommand> command = m_remoteKeys.map().command(RemoteKeyPress::from(event)))
        key = RemoteCommandInfo::remoteKey(*command);
    if (!key)
        return;
    const std::optional<TVIdentity> &tv = m_tvStore.selected();
    // Auto-repeat passes for arrows alone: holding an arrow keeps sending it, while holding a
    // digit sends it once.
    if (tv && tv->offersKey(*key) && (!event.isRepeat || isArrow(*key)))
        sendRemoteModeKey(*key, event);
}

void RemoteModeController::sendRemoteModeKey(const TVRemoteKey &key, const VirtualKeyEvent &event) {
    // Stored under the key code, which is what handleKeyUp has to find the held key again.
    m_state.hold(event.keyCode, key);
    m_keySender.sendKey(key, event.isRepeat);
}

void RemoteModeController::handleKeyUp(const VirtualKeyEvent &event) { m_state.release(event.keyCode); }

void RemoteModeController::keyboardLost() {
    if (!m_panel)
        return;
    // Read before the panel closes, so the figure describes the moment the keyboard was lost.
    const double idle = m_dependencies.idle.idleSeconds();
    const FrontApplication &frontApplication = m_dependencies.frontApplication;
    const QString front = frontApplication.isKnown() ? frontApplication.identifier().value_or(QStringLiteral("none"))
                                                     : QStringLiteral("unknown");
    LogChannel::ui().info(QStringLiteral("Remote mode lost the keyboard: last input ") +
                          QLocale().toString(idle, 'f', 1) + QStringLiteral(" s ago, front app ") + front);
    closePanel();
    tearDownPanel();
    // Losing the keyboard 0.3 s after input looks like the user's doing and is final. After 3.2 s
    // without input the time is kept, so that a screen saver or lock that follows can bring the
    // panel back. An infinite idle time is kept as well.
    if (idle >= 1.0)
        m_idleCloseTime = m_dependencies.clock.now();
}

// Compares what is wanted with what is held, so repeated calls neither take a second activity nor
// release twice. Call it after any change to m_panel or to the setting.
void RemoteModeController::updateKeepAwake() {
    const bool wanted = m_panel && keepsScreenAwake();
    if (wanted && !m_awakeActivity) {
        m_awakeActivity = m_dependencies.screenSaver.keepAwake(QStringLiteral("Remote mode is on"));
        connect(m_awakeActivity.get(), &AwakeActivity::failed, this, [](const QString &error) {
            LogChannel::ui().error(QStringLiteral("Remote mode: the screen can't be kept awake: ") + error);
        });
        LogChannel::ui().info(QStringLiteral("Remote mode: screen kept awake"));
    } else if (!wanted && m_awakeActivity) {
        m_awakeActivity.reset();
        LogChannel::ui().info(QStringLiteral("Remote mode: screen may sleep again"));
    }
}

bool RemoteModeController::keepsScreenAwake() const {
    return m_dependencies.defaults.boolean(QString::fromLatin1(keepsScreenAwakeKey)).value_or(false);
}

void RemoteModeController::setKeepsScreenAwake(bool on) {
    m_dependencies.defaults.setBoolean(QString::fromLatin1(keepsScreenAwakeKey), on);
    LogChannel::ui().info(QStringLiteral("Remote mode keeps the screen awake: ") + logText(on));
    // Applies the setting at once when the panel is already open.
    updateKeepAwake();
}

void RemoteModeController::screenStateChanged(ScreenSaver::Notice notice) {
    switch (notice) {
    case ScreenSaver::Notice::screenSaverStarted: m_screenSaverRuns = true; break;
    case ScreenSaver::Notice::screenSaverStopped: m_screenSaverRuns = false; break;
    case ScreenSaver::Notice::screenLocked: m_screenLocked = true; break;
    case ScreenSaver::Notice::screenUnlocked: m_screenLocked = false; break;
    }
    LogChannel::ui().info(QStringLiteral("Screen: ") + noticeName(notice) + QStringLiteral(", remote mode ") +
                          (m_panel ? QStringLiteral("on") : QStringLiteral("off")));
    // The saver and the lock are tracked apart, and the screen is back only when both are over. If
    // the saver starts, the screen locks and the saver stops, the lock still counts as away until
    // the unlock.
    if (m_screenSaverRuns || m_screenLocked)
        screenWentAway();
    else
        screenCameBack();
}

// Can run several times in one absence. A later call does not take back a reopening already
// decided.
void RemoteModeController::screenWentAway() {
    if (m_panel) {
        m_reopensWhenScreenReturns = true;
    } else if (m_idleCloseTime) {
        // Input since remote mode closed for idleness keeps it closed. Without an input source
        // nothing has been seen since.
        const double idle = m_dependencies.idle.idleSeconds();
        // Now minus the idle time is the moment of the last input. Closed at 100 s and checked at
        // 130 s, an idle time of 35 s puts it at 95 s, so the panel reopens; 10 s puts it at 120
        // s, so it stays closed. Finiteness is tested first because infinity cannot be converted
        // to a clock value.
        const bool inputSince =
            std::isfinite(idle) && m_dependencies.clock.now() - std::chrono::duration_cast<Clock::Instant>(
                                                                    std::chrono::duration<double>(idle)) >=
                                       *m_idleCloseTime;
        if (!inputSince)
            m_reopensWhenScreenReturns = true;
    }
    // The close time is judged once, at the first absence after it, and does not affect later
    // ones.
    m_idleCloseTime.reset();
}

void RemoteModeController::screenCameBack() {
    if (!m_reopensWhenScreenReturns)
        return;
    m_reopensWhenScreenReturns = false;
    m_idleCloseTime.reset();
    // The panel may have stayed open through the absence; the request is then dropped instead of
    // opening a second one.
    if (m_panel)
        return;
    LogChannel::ui().info(QStringLiteral("Remote mode back after the screen saver or lock"));
    enterRemoteMode();
}

} // namespace halvorane
