#pragma once
// The two power actions, "Turn on TV & switch to Mac" and "Turn off TV": one at a time, each
// waiting for the mouse and keyboard to be still, carried out by display sleep and wake (the TV
// follows through HDMI-CEC), with one automatic retry when a display wake met an HDMI drop.

#include "DisplayCEC/InputQuiet.h"
#include "DisplayCEC/WakeDuringDropDetector.h"
#include "Platform/Clock.h"

#include <QObject>
#include <chrono>
#include <functional>
#include <optional>
#include <qcorotask.h>

namespace halvorane {

class CECSupport;
class DisplayPower;
class Displays;
class Notices;
class UserDefaults;

class PowerActions : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY isBusyChanged)
public:
    enum class Source { menu, remote, hotKey, wakeDuringDrop };
    static QString caseName(Source source);

    using Operation = std::function<QCoro::Task<>()>;
    // Suspends for a duration of the continuous clock.
    using Pause = InputQuiet::Pause;

    // When on, "Turn off TV" first switches the TV to this computer (whatever its input was).
    static constexpr auto turnsOffTVOnAnyInputKey = "turnsOffTVOnAnyInput";

    static constexpr std::chrono::seconds retryDelay{8};
    static constexpr std::chrono::seconds switchFirstPause{1};

    // What the actions work with; the defaults are the system's.
    struct Dependencies {
        DisplayPower &displayPower;
        Displays &displays;
        UserDefaults &defaults;
        Notices &notices;
        InputQuiet inputQuiet = InputQuiet();
        const Clock &clock = Clock::continuous();
        Pause pause = {};                            // a timer on the event loop when empty
        std::function<qsizetype()> screenCount = {}; // Qt's screens when empty
    };

    // Follows the displays' wake and sleep and takes the display-removed hook.
    PowerActions(CECSupport &cec, Dependencies dependencies, QObject *parent = nullptr);
    ~PowerActions() override;

    bool isBusy() const { return m_isBusy; }
    const std::optional<Clock::Instant> &lastDisplayWake() const { return m_lastDisplayWake; }
    const WakeDuringDropDetector &dropDetector() const { return m_dropDetector; }
    bool hasPendingRetry() const { return m_retry.has_value(); }

    void switchTVToMac(Source source);
    void turnTVOff(Source source);
    // Writes "turnsOffTVOnAnyInput" and logs the change.
    static void setTurnsOffTVOnAnyInput(bool on, UserDefaults &defaults);
    // The setting in the actions' own defaults; absent reads as off.
    bool turnsOffTVOnAnyInput() const;
    void setTurnsOffTVOnAnyInput(bool on) { setTurnsOffTVOnAnyInput(on, m_dependencies.defaults); }

    bool switchesToMacFirst(Source source);
    bool keyPressWokeDisplay();

    // The displays' notices.
    void screensDidWake();
    void screensDidSleep();
    void displayRemoved();

    // "1 sec, 250 ms": seconds and milliseconds, zero units left out, no fractions.
    static QString durationText(std::chrono::nanoseconds duration);

signals:
    void isBusyChanged();

private:
    void runPowerAction(const QString &name, Source source, Operation operation);
    QCoro::Task<> runAccepted(QString name, Source source, Operation operation);
    void scheduleDropRetry();
    QCoro::Task<> retryAfter(quint64 generation);
    void cancelRetry() { m_retry.reset(); }
    void setBusy(bool busy);
    QCoro::Task<> pauseFor(std::chrono::nanoseconds duration);
    Operation switchOperation();
    QCoro::Task<> turnOff(bool switchFirst);

    bool m_isBusy = false;
    std::optional<Clock::Instant> m_lastDisplayWake;
    WakeDuringDropDetector m_dropDetector;
    // The pending retry: its generation; a newer one or a cancel makes a sleeping retry run nothing.
    std::optional<quint64> m_retry;
    quint64 m_retryGeneration = 0;
    CECSupport &m_cec;
    Dependencies m_dependencies;
};

} // namespace halvorane
