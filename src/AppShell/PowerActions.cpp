/*
 * Runs both power actions through one gate. A request passes runPowerAction, which refuses it
 * while another is busy, and then runAccepted, which waits for quiet input and awaits the
 * operation. Display wakes, sleeps and removals arrive separately and feed the drop detector; a
 * hit there schedules a delayed retry that enters the same gate. The coroutines suspend, so they
 * check a QPointer to this object before touching its members again.
 */
#include "AppShell/PowerActions.h"

#include "AppShell/CECSupport.h"
#include "AppShell/Notices.h"
#include "CoreKit/DetachedTask.h"
#include "CoreKit/LogChannel.h"
#include "CoreKit/PreciseTimer.h"
#include "DisplayCEC/DisplayEvents.h"
#include "DisplayCEC/DisplayPower.h"
#include "Platform/Displays.h"
#include "Platform/UserDefaults.h"

#include <QGuiApplication>
#include <QPointer>

namespace halvorane {

namespace {

const QString switchName = QStringLiteral("Turn on TV & switch to Mac");
const QString turnOffName = QStringLiteral("Turn off TV");

void log(const QString &line) { LogChannel::ui().info(line); }

} // namespace

QString PowerActions::caseName(Source source) {
    switch (source) {
    case Source::menu: return QStringLiteral("menu");
    case Source::remote: return QStringLiteral("remote");
    case Source::hotKey: return QStringLiteral("hotKey");
    case Source::wakeDuringDrop: return QStringLiteral("wakeDuringDrop");
    }
    return {};
}

// The wake and sleep connections end with this object, but the removal hook is a plain function
// that the destructor leaves in place. Its QPointer makes a call after destruction do nothing.
// Assigning the hook replaces whatever was set before.
PowerActions::PowerActions(CECSupport &cec, Dependencies dependencies, QObject *parent)
    : QObject(parent), m_cec(cec), m_dependencies(std::move(dependencies)) {
    connect(&m_dependencies.displayPower, &DisplayPower::displaysDidWake, this, &PowerActions::screensDidWake);
    connect(&m_dependencies.displayPower, &DisplayPower::displaysDidSleep, this, &PowerActions::screensDidSleep);
    QPointer<PowerActions> self = this;
    DisplayEvents::onDisplayRemoved() = [self] {
        if (self)
            self->displayRemoved();
    };
}

PowerActions::~PowerActions() = default;

QCoro::Task<> PowerActions::pauseFor(std::chrono::nanoseconds duration) {
    if (m_dependencies.pause) {
        co_await m_dependencies.pause(duration);
        co_return;
    }
    // Rounds up so that the pause is not shorter than asked: 1.5 ms becomes 2 ms.
    co_await PreciseTimer::sleepFor(std::chrono::ceil<std::chrono::milliseconds>(duration));
}

PowerActions::Operation PowerActions::switchOperation() {
    DisplayPower *power = &m_dependencies.displayPower;
    // Captures the display power object rather than this, so the operation itself does not depend
    // on the PowerActions being alive.
    return [power] { return power->sleepThenWake(); };
}

void PowerActions::switchTVToMac(Source source) {
    // The source is tested first, so the wake check and its log line are skipped for the menu, the
    // remote and the retry.
    if (source == Source::hotKey && keyPressWokeDisplay()) {
        log(QStringLiteral(
            "Turn on TV & switch to Mac skipped: the key press woke the display, macOS switches the TV"));
        return;
    }
    runPowerAction(switchName, source, switchOperation());
}

void PowerActions::turnTVOff(Source source) {
    // Decided before the wait for quiet input. The hot key's answer depends on the time since the
    // last wake, and the wait could carry that past the two-second limit.
    const bool switchFirst = switchesToMacFirst(source);
    const QString name = switchFirst ? turnOffName + QStringLiteral(" (switch to Mac first)") : turnOffName;
    runPowerAction(name, source, [this, switchFirst] { return turnOff(switchFirst); });
}

QCoro::Task<> PowerActions::turnOff(bool switchFirst) {
    QPointer<PowerActions> self = this;
    DisplayPower &power = m_dependencies.displayPower;
    if (switchFirst) {
        co_await power.sleepThenWake();
        if (!self)
            co_return;
        // Leaves one second between the wake that switches the TV and the sleep that turns it off.
        // The object may be destroyed during either wait, hence a check after both.
        co_await pauseFor(switchFirstPause);
        if (!self)
            co_return;
    }
    co_await power.sleep();
}

void PowerActions::setTurnsOffTVOnAnyInput(bool on, UserDefaults &defaults) {
    defaults.setBoolean(QString::fromLatin1(turnsOffTVOnAnyInputKey), on);
    log(QStringLiteral("Turn off TV on any input: ") + (on ? QStringLiteral("on") : QStringLiteral("off")));
}

bool PowerActions::turnsOffTVOnAnyInput() const {
    return m_dependencies.defaults.boolean(QString::fromLatin1(turnsOffTVOnAnyInputKey)).value_or(false);
}

bool PowerActions::switchesToMacFirst(Source source) {
    if (!turnsOffTVOnAnyInput())
        return false;
    switch (source) {
    case Source::menu:
    case Source::remote: {
        const qsizetype screens =
            m_dependencies.screenCount ? m_dependencies.screenCount() : QGuiApplication::screens().size();
        // One screen means no switch first. Two screens, or none reported, answer true.
        return screens != 1;
    }
    // If the key press itself woke the display, the switch has already been set off and is not
    // repeated.
    case Source::hotKey: return !keyPressWokeDisplay();
    case Source::wakeDuringDrop: return true;
    }
    return false;
}

QString PowerActions::durationText(std::chrono::nanoseconds duration) {
    using namespace std::chrono;
    const auto milliseconds = duration_cast<std::chrono::milliseconds>(duration).count();
    const qint64 seconds = milliseconds / 1000;
    const qint64 rest = milliseconds % 1000;
    QStringList units;
    if (seconds > 0)
        units << QString::number(seconds) + QStringLiteral(" sec");
    if (rest > 0 || seconds == 0)
        units << QString::number(rest) + QStringLiteral(" ms");
    return units.join(QStringLiteral(", "));
}

bool PowerActions::keyPressWokeDisplay() {
    // An unknown sleep state counts as awake.
    const bool asleep = m_dependencies.displays.areAsleep().value_or(false);
    std::optional<std::chrono::nanoseconds> sinceWake;
    if (m_lastDisplayWake)
        sinceWake = m_dependencies.clock.now() - *m_lastDisplayWake;
    log(QStringLiteral("Hot key: displayAsleep=") + logText(asleep) + QStringLiteral(" sinceDisplayWake=") +
        (sinceWake ? durationText(*sinceWake) : QStringLiteral("none")));
    if (asleep)
        return true;
    // A wake 1.9 s ago counts as caused by the key, one exactly 2 s ago does not, and with no wake
    // recorded the answer is false.
    return sinceWake && *sinceWake < std::chrono::seconds(2);
}

void PowerActions::setBusy(bool busy) {
    if (busy == m_isBusy)
        return;
    m_isBusy = busy;
    emit isBusyChanged();
}

void PowerActions::runPowerAction(const QString &name, Source source, Operation operation) {
    if (m_isBusy) {
        log(name + QStringLiteral(" ignored (from ") + caseName(source) +
            QStringLiteral("): another power action is running"));
        return;
    }
    // A new request from the user replaces a waiting retry. The retry's own request has already
    // cleared m_retry in retryAfter.
    if (source != Source::wakeDuringDrop)
        cancelRetry();
    // Set before the coroutine starts, so a second request made during the quiet wait is already
    // refused.
    setBusy(true);
    log(name + QStringLiteral(" (from ") + caseName(source) + u')');
    startDetached(this, &PowerActions::runAccepted, name, source, std::move(operation));
}

// Takes its arguments by value because the coroutine goes on after runPowerAction has returned.
QCoro::Task<> PowerActions::runAccepted(QString name, Source source, Operation operation) {
    QPointer<PowerActions> self = this;
    const bool quiet = co_await m_dependencies.inputQuiet.waitUntilQuiet(1, 10);
    if (!self)
        co_return;
    if (quiet) {
        co_await operation();
        if (!self)
            co_return;
        // The action's own sleep and wake also reach the detector. Hits during the action are
        // dropped by the busy check in scheduleDropRetry, and the reset lets the detector start
        // afresh afterwards.
        m_dropDetector.reset();
    } else {
        log(name + QStringLiteral(" cancelled: input didn't stop"));
        // Nobody asked for the automatic retry, so its cancellation is only logged.
        if (source != Source::wakeDuringDrop)
            m_dependencies.notices.showNotice(
                QStringLiteral("The TV wasn't changed"),
                QStringLiteral("The screens can only be put to sleep when the mouse and keyboard "
                               "are still. Try again, then let go of them for a moment."));
    }
    setBusy(false);
}

// Records the time for keyPressWokeDisplay even when no retry follows. Wakes and removals both
// query the detector, so either of the two can be the event that completes a hit.
void PowerActions::screensDidWake() {
    const Clock::Instant now = m_dependencies.clock.now();
    m_lastDisplayWake = now;
    if (m_dropDetector.noteWake(now))
        scheduleDropRetry();
}

void PowerActions::displayRemoved() {
    if (m_dropDetector.noteRemoval(m_dependencies.clock.now()))
        scheduleDropRetry();
}

// Once the displays sleep, a waiting retry would wake them again, so it is dropped together with
// what the detector has noted.
void PowerActions::screensDidSleep() {
    cancelRetry();
    m_dropDetector.reset();
}

void PowerActions::scheduleDropRetry() {
    if (!CECSupport::countsAsPresent(m_cec.hardwareCount()))
        return;
    if (m_isBusy)
        return;
    log(QStringLiteral("Display woke while HDMI was dropping: the TV may stay off, trying again in 8 s"));
    // The counter keeps growing through cancels, so an old sleeper cannot match a later retry. If
    // retry 1 is waiting when retry 2 is scheduled, the first finds 2 in m_retry and ends.
    m_retry = ++m_retryGeneration;
    startDetached(this, &PowerActions::retryAfter, m_retryGeneration);
}

QCoro::Task<> PowerActions::retryAfter(quint64 generation) {
    QPointer<PowerActions> self = this;
    co_await pauseFor(retryDelay);
    // An empty m_retry also differs from the generation, which is how cancelRetry stops a sleeping
    // retry.
    if (!self || self->m_retry != generation)
        co_return;
    // Cleared before the action starts, so hasPendingRetry is false while the retry runs.
    m_retry.reset();
    runPowerAction(QStringLiteral("Turn on TV again after HDMI drop"), Source::wakeDuringDrop, switchOperation());
}

} // namespace halvorane
