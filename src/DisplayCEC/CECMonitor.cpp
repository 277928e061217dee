/*
 * Turns the text output of a child process into observable state, and counts CEC adapters. start()
 * launches a traffic source whose output and end arrive through queued connections. Output passes
 * from ingest(), which cuts it into lines, to handleLine(), which picks the records with a known
 * keyword and hands them to applyMessage() for the state and recordEvent() for the history.
 * m_process is set from a successful launch until processEnded(), and while it is set a further
 * start() does nothing.
 */
#include "DisplayCEC/CECMonitor.h"

#include "CoreKit/LogChannel.h"
#include "CoreKit/Observed.h"
#include "Platform/CecCtlTraffic.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

namespace halvorane {

namespace {

const LogChannel &cecLog() {
    static const LogChannel channel(QStringLiteral("cec"));
    return channel;
}

// The first `count` user-perceived characters of a text.
QString prefix(const QString &text, int count) {
    // Counts graphemes but cuts by the finder's position in UTF-16 units, so a surrogate pair or
    // combined character is not split. A text shorter than the count comes back whole.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (int taken = 0; taken < count; ++taken)
        if (finder.toNextBoundary() < 0)
            return text;
    return text.left(finder.position());
}

const QStringList &keywords() {
    static const QStringList words{
        QStringLiteral("RX:"),
        QStringLiteral("TX:"),
        QStringLiteral("Putting TV to standby"),
        QStringLiteral("Waking TV"),
        QStringLiteral("not sending standby"),
        QStringLiteral("ActiveSourceStatus changed"),
        QStringLiteral("HPD now"),
        QStringLiteral("Link now"),
    };
    return words;
}

std::unique_ptr<CECTraffic> firstAdapterTraffic() {
    // Runs at each start(), not at construction, so an adapter that appears between two starts can
    // be found.
    const QString adapter = CECDevices::system().firstAdapter().value_or(QStringLiteral("/dev/cec0"));
    return std::make_unique<CecCtlTraffic>(adapter);
}

} // namespace

std::optional<int> CECHardware::serviceCount(const CECDevices &devices) {
    const CECDevices::Lookup lookup = devices.adapterCount();
    // Tests for a missing count, not for zero: a count of 0 is a result and logs no failure.
    if (!lookup.count)
        cecLog().error(QStringLiteral("CEC hardware lookup failed: status=%1").arg(qint32(lookup.failure.code)));
    return lookup.count;
}

std::optional<int> CECHardware::count(const CECDevices &devices) { return serviceCount(devices); }

std::optional<int> CECHardware::countAndLog(const CECDevices &devices) {
    const std::optional<int> result = serviceCount(devices);
    cecLog().info(QStringLiteral("CEC hardware: IOAVCECService count=") +
                  (result ? QString::number(*result) : QStringLiteral("unreadable")));
    return result;
}

CECMonitor::CECMonitor(QObject *parent) : CECMonitor(firstAdapterTraffic, parent) {}

CECMonitor::CECMonitor(TrafficFactory makeTraffic, QObject *parent)
    : QObject(parent), m_makeTraffic(std::move(makeTraffic)) {}

CECMonitor::~CECMonitor() {
    // The child must not outlive its reader, nor report into a monitor that is gone.
    if (m_process) {
        m_process->disconnect(this);
        m_process->terminate();
    }
}

QString CECMonitor::rawValue(TVPower power) {
    switch (power) {
    case TVPower::unknown: return QStringLiteral("unknown");
    case TVPower::on: return QStringLiteral("on");
    case TVPower::standby: return QStringLiteral("standby");
    }
    return {};
}

void CECMonitor::start() {
    if (m_process)
        return;
    std::unique_ptr<CECTraffic> traffic = m_makeTraffic();
    // Queued, so a chunk or the end reported while launching is handled after the launch's own state.
    connect(traffic.get(), &CECTraffic::output, this, &CECMonitor::ingest, Qt::QueuedConnection);
    connect(traffic.get(), &CECTraffic::ended, this, &CECMonitor::processEnded, Qt::QueuedConnection);
    const CECTraffic::Launch launch = traffic->launch();
    if (!launch.succeeded()) {
        // The source is destroyed on return; its signals must not reach the monitor for a launch
        // that failed.
        traffic->disconnect(this);
        setStatus(QStringLiteral("Launch failed: ") + launch.failure);
        cecLog().error(QStringLiteral("CEC monitor launch failed: ") + launch.failure);
        return;
    }
    // Recorded only after success, so a failed launch leaves m_process empty and start() can be
    // tried again.
    m_process = std::move(traffic);
    setRunning(true);
    setStatus(QStringLiteral("Running (pid %1)").arg(launch.pid));
    cecLog().info(QStringLiteral("CEC monitor started: pid=%1").arg(launch.pid));
}

// Only asks for the end: m_process and the running state stay until processEnded(), so a start()
// before that has no effect.
void CECMonitor::stop() {
    if (m_process)
        m_process->terminate();
}

void CECMonitor::ingest(const QByteArray &chunk) {
    // Chunks may end anywhere, so an unfinished line waits here. "RX: T" followed by "V -> x\nTX"
    // handles "RX: TV -> x" and keeps "TX". Decoding whole lines also keeps a multi-byte UTF-8
    // character from being split.
    m_buffer.append(chunk);
    qsizetype end;
    while ((end = m_buffer.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(m_buffer.constData(), end);
        m_buffer.remove(0, end + 1);
        handleLine(line);
    }
}

void CECMonitor::handleLine(const QString &line) {
    // Four fields, a bracketed part and the message; the second field is taken as the time. "a b c
    // d [e] RX: x" gives the time "b" and the message "RX: x".
    static const QRegularExpression recordShape(QStringLiteral("^\\S+ (\\S+) \\S+ \\S+ \\[[^\\]]+\\] (.*)$"));
    const QRegularExpressionMatch match = recordShape.match(line);
    if (!match.hasMatch()) {
        // Blank lines and the tool's headings are dropped; other text that is not a record is kept
        // as an event, so the tool's own complaints can be seen.
        if (line.isEmpty() || line.startsWith(QLatin1String("Filtering the log data")) ||
            line.startsWith(QLatin1String("Timestamp")))
            return;
        recordEvent(QStringLiteral("log: ") + prefix(line, 200));
        cecLog().info(QStringLiteral("log tool: ") + line);
        return;
    }
    const QString time = match.captured(1);
    const QString message = match.captured(2);
    // The first keyword found ends the search, so a message with several of them is applied and
    // recorded once. A record with none leaves no trace.
    for (const QString &keyword : keywords()) {
        if (!message.contains(keyword))
            continue;
        applyMessage(message);
        recordEvent(time + QLatin1Char(' ') + prefix(message, 160));
        cecLog().info(prefix(message, 300));
        return;
    }
}

void CECMonitor::applyMessage(const QString &message) {
    // Must come before the general "RX: TV ->" test, which this message also passes and which
    // would report the TV as on.
    if (message.contains(QLatin1String("RX: TV -> Broadcast: <Standby>")))
        setTVPower(TVPower::standby);
    else if (message.contains(QLatin1String("RX: TV ->")))
        setTVPower(TVPower::on);
    else if (message.contains(QLatin1String("TX:")) && message.contains(QLatin1String("<Image View On>")))
        setTVPower(TVPower::on);

    // Independent of the power tests above: one message may change both states.
    if (message.contains(QLatin1String("ActiveSourceStatus changed to YES")))
        setMacIsActiveSource(true);
    else if (message.contains(QLatin1String("ActiveSourceStatus changed to NO")))
        setMacIsActiveSource(false);
}

void CECMonitor::recordEvent(const QString &event) {
    m_events.append(event);
    // Drops the oldest events: with 41 in the list, one is removed from the front.
    if (m_events.size() > maxEvents)
        m_events.remove(0, m_events.size() - maxEvents);
    emit eventsChanged();
}

void CECMonitor::processEnded(int status) {
    if (m_process) {
        m_process->disconnect(this);
        // Ownership is given up before the deferred deletion, so m_process is empty at once and a
        // later start() can launch again.
        m_process.release()->deleteLater(); // it may be the sender of this call
    }
    setRunning(false);
    setStatus(QStringLiteral("Stopped (exit %1)").arg(status));
    cecLog().info(QStringLiteral("CEC monitor stopped: exit=%1").arg(status));
}

void CECMonitor::setRunning(bool running) {
    updateObserved(m_isRunning, running, [this] { emit isRunningChanged(); });
}

void CECMonitor::setStatus(const QString &status) {
    updateObserved(m_status, status, [this] { emit statusChanged(); });
}

void CECMonitor::setTVPower(TVPower power) {
    updateObserved(m_tvPower, power, [this] { emit tvPowerChanged(); });
}

void CECMonitor::setMacIsActiveSource(bool active) {
    // The optional is empty until the first report, so even a first "false" differs from it and is
    // announced.
    updateObserved(m_macIsActiveSource, std::optional(active), [this] { emit macIsActiveSourceChanged(); });
}

} // namespace halvorane
