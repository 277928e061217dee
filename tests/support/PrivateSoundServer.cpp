/*
 * Runs a pulseaudio server with a null sink, its socket and state in a temporary folder, and
 * controls it through pactl. Starting sets the address that each pactl call uses, polls until the
 * server answers and then makes the sink the default. The server is ended by stop, which the
 * destructor also calls.
 */
#include "support/PrivateSoundServer.h"

#include <QDeadlineTimer>
#include <QStandardPaths>

namespace halvorane::test {

PrivateSoundServer::~PrivateSoundServer() { stop(); }

// Does nothing when the server is not running, so a test may call it before the destructor does.
void PrivateSoundServer::stop() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    m_process.waitForFinished();
}

// Naming the server keeps the command away from the user's own. `output` may be null; otherwise it
// gets the trimmed standard output.
int PrivateSoundServer::pactl(const QStringList &arguments, QString *output) {
    QProcess process;
    process.start(QStringLiteral("pactl"), QStringList{QStringLiteral("--server=") + m_address} + arguments);
    process.waitForFinished();
    if (output)
        *output = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    // The exit code means something only after a normal exit; -1 lies outside the range of 0 to
    // 255 that a program can return.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// Both texts go unquoted into the module's arguments, so a name "tv" becomes "sink_name=tv" and
// the properties must already be in the form the module reads.
QString PrivateSoundServer::start(const QString &sinkName, const QString &sinkProperties) {
    if (QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("pactl")).isEmpty())
        return QStringLiteral("needs pulseaudio and pactl");
    const QString socket = m_dir.filePath(QStringLiteral("native"));
    m_address = QStringLiteral("unix:") + socket;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Separate runtime and state folders keep this server from sharing files with the user's.
    environment.insert(QStringLiteral("PULSE_RUNTIME_PATH"), m_dir.filePath(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("PULSE_STATE_PATH"), m_dir.filePath(QStringLiteral("state")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.filePath(QStringLiteral("runtime")));
    // Off the session bus and display, where the session's own server announces itself.
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    environment.remove(QStringLiteral("DISPLAY"));
    m_process.setProcessEnvironment(environment);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.setStandardErrorFile(m_dir.filePath(QStringLiteral("pulse.log")));
    // Staying in the foreground lets the process object watch and end the server. With -n the
    // default script is skipped, so just the two modules named here are loaded, and the idle time
    // of -1 keeps the server up between pactl calls, when no client is connected.
    m_process.start(
        QStringLiteral("pulseaudio"),
        {QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--disallow-exit"),
         QStringLiteral("-n"), QStringLiteral("--use-pid-file=no"),
         QStringLiteral("--load=module-native-protocol-unix socket=") + socket + QStringLiteral(" auth-anonymous=1"),
         QStringLiteral("--load=module-null-sink sink_name=") + sinkName + QStringLiteral(" sink_properties=") +
             sinkProperties});
    if (!m_process.waitForStarted())
        return QStringLiteral("pulseaudio did not start");
    const QDeadlineTimer deadline(10000);
    // A started process may not have its socket yet, so `pactl info` is repeated until it
    // succeeds, the server exits or 10 seconds have passed.
    while (pactl({QStringLiteral("info")}) != 0) {
        if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
            return QStringLiteral("pulseaudio did not answer");
        m_process.waitForFinished(20); // a bounded wait for the server
    }
    if (pactl({QStringLiteral("set-default-sink"), sinkName}) != 0)
        return QStringLiteral("the sink could not be made the default");
    return {};
}

} // namespace halvorane::test
