#pragma once
// The HDMI-CEC traffic seen from outside: `CECHardware` counts the CEC adapters, and `CECMonitor`
// reads the traffic stream of a child process and keeps whether the TV is on or in standby, whether
// this computer is the TV's active source, a status text and the last 40 CEC events.

#include "Platform/CECDevices.h"
#include "Platform/CECTraffic.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace halvorane {

class CECHardware {
public:
    // The number of adapters, absent when it cannot be read ("unreadable"); logs only a failure.
    static std::optional<int> count(const CECDevices &devices = CECDevices::system());
    // The same, followed by the line "CEC hardware: IOAVCECService count=" and the count.
    static std::optional<int> countAndLog(const CECDevices &devices = CECDevices::system());
    static std::optional<int> serviceCount(const CECDevices &devices);
};

class CECMonitor : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(TVPower tvPower READ tvPower NOTIFY tvPowerChanged)
    Q_PROPERTY(QStringList events READ events NOTIFY eventsChanged)
public:
    enum class TVPower { unknown, on, standby };
    Q_ENUM(TVPower)

    // Makes the traffic source of one start: the child process to run.
    using TrafficFactory = std::function<std::unique_ptr<CECTraffic>()>;

    static constexpr int maxEvents = 40;

    // The monitor of this computer's first CEC adapter ("cec-ctl --monitor" on it).
    explicit CECMonitor(QObject *parent = nullptr);
    explicit CECMonitor(TrafficFactory makeTraffic, QObject *parent = nullptr);
    ~CECMonitor() override;

    static QString rawValue(TVPower power);

    bool isRunning() const { return m_isRunning; }
    const QString &status() const { return m_status; }
    TVPower tvPower() const { return m_tvPower; }
    // Absent until the first report.
    std::optional<bool> macIsActiveSource() const { return m_macIsActiveSource; }
    const QStringList &events() const { return m_events; }
    // The running traffic source, if any.
    CECTraffic *process() const { return m_process.get(); }

    // Launches the traffic source and begins reading; nothing when one is already recorded.
    void start();
    // Asks the traffic source to terminate; nothing when none is recorded.
    void stop();

    // The reading steps, in the order output flows through them.
    void ingest(const QByteArray &chunk);
    void handleLine(const QString &line);
    void applyMessage(const QString &message);
    void recordEvent(const QString &event);
    void processEnded(int status);

signals:
    void isRunningChanged();
    void statusChanged();
    void tvPowerChanged();
    void macIsActiveSourceChanged();
    void eventsChanged();

private:
    void setRunning(bool running);
    void setStatus(const QString &status);
    void setTVPower(TVPower power);
    void setMacIsActiveSource(bool active);

    TrafficFactory m_makeTraffic;
    bool m_isRunning = false;
    QString m_status = QStringLiteral("Stopped");
    TVPower m_tvPower = TVPower::unknown;
    std::optional<bool> m_macIsActiveSource;
    QStringList m_events;
    std::unique_ptr<CECTraffic> m_process;
    QByteArray m_buffer;
};

} // namespace halvorane
