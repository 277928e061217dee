/*
 * Puts the displays to sleep and wakes them by running tools as child processes from coroutines,
 * then tells listeners what the display state really became. Both directions take the same path:
 * the display switch, its log line, the CEC message, a state reading that decides on the signal,
 * and the restoring of DPMS. Since the object may be destroyed while a coroutine is suspended, a
 * QPointer is tested after the awaits before members are used again. The result text is that of
 * the display switch alone; CEC results are only logged.
 */
#include "DisplayCEC/DisplayPower.h"

#include "DisplayCEC/DisplayLog.h"

#include <QPointer>
#include <QProcess>
#include <qcorofuture.h>
#include <qcorosignal.h>

namespace halvorane {

namespace {

// What a display tool would have reported had it run: the server cannot do display power at all
// ("xset" itself would only print a warning and exit 0).
QString powerControlFailure(Displays::PowerControl control) {
    switch (control) {
    case Displays::PowerControl::available: return {};
    case Displays::PowerControl::noExtension:
        return QString::fromLatin1("exit=1 stderr=Server does not have the DPMS Extension");
    case Displays::PowerControl::noDisplay:
        return QString::fromLatin1("exit=1 stderr=No X display to put to sleep or wake");
    case Displays::PowerControl::noCompositorSupport:
        return QString::fromLatin1("exit=1 stderr=This Wayland desktop lets no program put the displays to sleep "
                                   "or wake them (GNOME, KDE Plasma and sway do)");
    }
    // Reached only with a value outside the enumerators; the empty text lets the switch go ahead.
    return {};
}

// For adapter /dev/cec0 and `cecStandby` this gives: -d /dev/cec0 -s --to 0 --standby.
QStringList cecArguments(const QString &adapter, const QStringList &message) {
    return QStringList{QStringLiteral("-d"), adapter, QStringLiteral("-s")} + message;
}

void logCEC(const QString &what, const QString &result) {
    displayLog().info(QStringLiteral("CEC ") + what + QStringLiteral(": ") + result);
}

// Tool arguments, kept out of the coroutines (g++ 12 miscompiles braced literal lists in them).
const QStringList dpmsOff{QStringLiteral("dpms"), QStringLiteral("force"), QStringLiteral("off")};
const QStringList dpmsOn{QStringLiteral("dpms"), QStringLiteral("force"), QStringLiteral("on")};
const QStringList cecStandby{QStringLiteral("--to"), QStringLiteral("0"), QStringLiteral("--standby")};

// Image View On to the TV, and Active Source when the adapter has a physical address.
QStringList cecWake(const CECDevices &cec) {
    QStringList wake{QStringLiteral("--to"), QStringLiteral("0"), QStringLiteral("--image-view-on")};
    if (const std::optional<QString> adapter = cec.firstAdapter())
        if (const std::optional<QString> address = cec.physicalAddress(*adapter))
            wake << QStringLiteral("--active-source") << QStringLiteral("phys-addr=") + *address;
    return wake;
}

} // namespace

DisplayPower::DisplayPower(Displays &displays, const CECDevices &cec, Tools tools, std::chrono::milliseconds pause,
                           QObject *parent)
    : QObject(parent), m_displays(displays), m_cec(cec), m_tools(std::move(tools)) {
    m_pause.setSingleShot(true);
    m_pause.setTimerType(Qt::PreciseTimer);
    m_pause.setInterval(pause);
    // The timer's end and `cancelPause` both go through pauseEnded, so the cycle awaits one signal
    // for either.
    connect(&m_pause, &QTimer::timeout, this, &DisplayPower::pauseEnded);
    // Not single-shot: it keeps calling restorePowerSaving until that stops it.
    m_awakeCheck.setInterval(awakeCheckInterval);
    connect(&m_awakeCheck, &QTimer::timeout, this, &DisplayPower::restorePowerSaving);
}

QCoro::Task<QString> DisplayPower::run(QString path, QStringList arguments) {
    // Deleted later: the coroutine resumes inside the process's own signals.
    auto *process = new QProcess;
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setProgram(path);
    process->setArguments(arguments);
    QString result;
    // Waiting for the start is only the fork and exec; the run itself is awaited.
    process->start();
    if (!process->waitForStarted()) {
        result = QString::fromLatin1("launch failed: ") + process->errorString();
    } else {
        // A short run may already be over when waitForStarted returns; its finished signal would
        // then be past and the await would never resume.
        if (process->state() != QProcess::NotRunning)
            co_await qCoro(process, &QProcess::finished);
        const int status = process->exitCode();
        const QString errorText = QString::fromUtf8(process->readAllStandardError()).trimmed();
        result = QString::fromLatin1("exit=%1").arg(status);
        if (!errorText.isEmpty())
            result += QString::fromLatin1(" stderr=") + errorText;
    }
    process->deleteLater();
    co_return result;
}

QCoro::Task<QString> DisplayPower::runDisplayTool(bool on) {
    const QString failure = powerControlFailure(m_displays.powerControl());
    if (!failure.isEmpty())
        co_return failure;
    if (std::optional<QFuture<QString>> switched = m_displays.switchPower(on))
        co_return co_await *switched;
    // Read before xset runs, because forcing a state enables DPMS. An unknown state (nullopt) does
    // not equal false and sets nothing. The flag is only set here, not cleared, so a second switch
    // that finds DPMS enabled by the first keeps the user's setting remembered.
    if (m_displays.isPowerSavingEnabled() == false)
        m_restoresPowerSaving = true;
    co_return co_await run(m_tools.xset, on ? dpmsOn : dpmsOff);
}

// Disables DPMS again when the user had it so and the displays are on; while they sleep, reads
// them again on a timer (DPMS reports no changes).
void DisplayPower::restorePowerSaving() {
    if (!m_restoresPowerSaving)
        return;
    const std::optional<bool> asleep = m_displays.areAsleep();
    if (asleep == true) {
        m_awakeCheck.start();
        return;
    }
    m_awakeCheck.stop();
    // Cleared before the attempt, so a failed disabling is logged once and not tried again.
    m_restoresPowerSaving = false;
    if (!asleep) // the server no longer tells: nothing to restore on
        return;
    displayLog().info(m_displays.disablePowerSaving()
                          ? QString::fromLatin1("Display power saving (DPMS) disabled again, as it was")
                          : QString::fromLatin1("Display power saving (DPMS) could not be disabled again"));
}

// Without an adapter nothing is run or logged. No member is used after the await, so no lifetime
// check is needed here.
QCoro::Task<> DisplayPower::runCEC(QString what, QStringList messageArguments) {
    const std::optional<QString> adapter = m_cec.firstAdapter();
    if (!adapter)
        co_return;
    const QString result = co_await run(m_tools.cecCtl, cecArguments(*adapter, messageArguments));
    logCEC(what, result);
}

QCoro::Task<QString> DisplayPower::sleepDisplay() {
    QPointer<DisplayPower> self(this);
    const QString result = co_await runDisplayTool(false);
    displayLog().info(QString::fromLatin1("Sleep display: ") + result);
    // The log line above needs no member; from here on the object must still exist.
    if (!self)
        co_return result;
    co_await runCEC(QString::fromLatin1("standby"), cecStandby);
    if (!self)
        co_return result;
    // An unknown state emits no signal.
    if (m_displays.areAsleep() == true)
        emit displaysDidSleep();
    restorePowerSaving();
    co_return result;
}

QCoro::Task<QString> DisplayPower::wakeDisplay() {
    QPointer<DisplayPower> self(this);
    const QString result = co_await runDisplayTool(true);
    displayLog().info(QString::fromLatin1("Wake display: ") + result);
    if (!self)
        co_return result;
    co_await runCEC(QString::fromLatin1("wake"), cecWake(m_cec));
    if (!self)
        co_return result;
    if (m_displays.areAsleep() == false)
        emit displaysDidWake();
    // When the displays read as on, this disables DPMS at once and stops the timer that a
    // preceding sleep started.
    restorePowerSaving();
    co_return result;
}

QCoro::Task<QString> DisplayPower::sleep() { co_return co_await sleepDisplay(); }

QCoro::Task<> DisplayPower::sleepThenWake() {
    QPointer<DisplayPower> self(this);
    co_await sleepDisplay();
    if (!self)
        co_return;
    // The timeout needs the event loop to run, so it cannot arrive before the await below has
    // connected.
    m_pause.start();
    co_await qCoro(this, &DisplayPower::pauseEnded);
    if (!self)
        co_return;
    co_await wakeDisplay();
}

void DisplayPower::cancelPause() {
    if (!m_pause.isActive())
        return;
    // Stopped first, so the timeout cannot end the same pause a second time.
    m_pause.stop();
    emit pauseEnded();
}

} // namespace halvorane
