#pragma once
// Display sleep and wake for the power actions: DPMS through "xset" (on Wayland the compositor's
// own interface, through `Displays`), and, when the computer has an HDMI-CEC adapter, the TV's
// standby on sleep and its wake with this computer's input on wake through "cec-ctl"; and the switch cycle of sleep, a
// 2 s pause and wake. "xset dpms force" enables DPMS, so when the user keeps it disabled it is disabled again as soon
// as the displays are on (after the wake, or after a sleep once the user wakes them). Logs on channel "display".

#include "Platform/CECDevices.h"
#include "Platform/Displays.h"

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <qcorotask.h>

namespace halvorane {

// The tools display power runs.
struct DisplayTools {
    QString xset = QStringLiteral("/usr/bin/xset");
    QString cecCtl = QStringLiteral("/usr/bin/cec-ctl");
};

class DisplayPower : public QObject {
    Q_OBJECT
public:
    using Tools = DisplayTools;

    static constexpr std::chrono::seconds switchPause{2};
    // How often the displays are read, while they sleep, for DPMS to be disabled again once on.
    static constexpr std::chrono::seconds awakeCheckInterval{1};

    explicit DisplayPower(Displays &displays = Displays::system(), const CECDevices &cec = CECDevices::system(),
                          Tools tools = Tools(), std::chrono::milliseconds pause = switchPause,
                          QObject *parent = nullptr);

    // Runs a tool once: "exit=<status>" plus " stderr=<text>" when it wrote any, or
    // "launch failed: <description>". Never fails.
    static QCoro::Task<QString> run(QString path, QStringList arguments);

    // Each logs "Sleep display: " or "Wake display: " with the result text and returns it.
    QCoro::Task<QString> sleepDisplay();
    QCoro::Task<QString> wakeDisplay();
    QCoro::Task<QString> sleep();
    // Sleep, pause, wake; the wake runs in every case, also after `cancelPause`.
    QCoro::Task<> sleepThenWake();
    // Ends a running switch pause at once (the cycle's task was cancelled).
    void cancelPause();

signals:
    // The displays went to sleep or woke through this object (from the DPMS state after the tool).
    void displaysDidSleep();
    void displaysDidWake();
    void pauseEnded();

private:
    QCoro::Task<QString> runDisplayTool(bool on);
    QCoro::Task<> runCEC(QString what, QStringList messageArguments);
    void restorePowerSaving();

    Displays &m_displays;
    const CECDevices &m_cec;
    Tools m_tools;
    QTimer m_pause;
    // The user had DPMS disabled before a tool enabled it; cleared once it is disabled again.
    bool m_restoresPowerSaving = false;
    QTimer m_awakeCheck;
};

} // namespace halvorane
