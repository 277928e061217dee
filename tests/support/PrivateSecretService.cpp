/*
 * Runs a message bus and then a keyring daemon as child processes, with their files in one
 * temporary folder. The bus comes first because the keyring needs the address it prints, which
 * also goes into this process's environment. The keyring counts as ready once it owns the Secret
 * Service name on that bus. A restart replaces the keyring alone, so the address and the keyring
 * files stay the same.
 */
#include "support/PrivateSecretService.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>

#include <csignal>

namespace halvorane::test {

namespace {

constexpr auto secretsName = "org.freedesktop.secrets";

// A session bus that lets its clients do anything and activates nothing: only the keyring started
// here owns the Secret Service.
constexpr auto busConfig = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><listen>unix:path=%1</listen><auth>EXTERNAL</auth>
<policy context="default"><allow send_destination="*"/><allow receive_sender="*"/><allow own="*"/></policy>
</busconfig>
)";

// Asks first and kills only after the default wait of 30 seconds has passed. The last wait
// collects a killed process, and returns at once when the process has already ended.
void end(QProcess &process) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished())
        process.kill();
    process.waitForFinished();
}

} // namespace

// A frozen daemon would not act on the request to terminate until the wait ran out, so it is
// resumed first. The keyring ends before the bus it is connected to.
PrivateSecretService::~PrivateSecretService() {
    resume();
    end(m_keyring);
    end(m_bus);
}

// Both tools are looked for before either is started, so a missing one leaves no process behind.
QString PrivateSecretService::start() {
    for (const char *tool : {"dbus-daemon", "gnome-keyring-daemon"})
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            return QStringLiteral("needs dbus-daemon and gnome-keyring-daemon");
    if (QString problem = startBus(); !problem.isEmpty())
        return problem;
    return startKeyring();
}

QString PrivateSecretService::startBus() {
    QFile config(m_dir.filePath(QStringLiteral("bus.conf")));
    if (!config.open(QIODevice::WriteOnly))
        return QStringLiteral("the bus configuration could not be written");
    // The socket path takes the place of %1. Closing the file writes out what is buffered before
    // the daemon reads it.
    config.write(QString::fromLatin1(busConfig).arg(m_dir.filePath(QStringLiteral("bus"))).toUtf8());
    config.close();
    m_bus.setStandardErrorFile(m_dir.filePath(QStringLiteral("bus.log")));
    m_bus.start(QStringLiteral("dbus-daemon"),
                {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                 QStringLiteral("--nopidfile"), QStringLiteral("--print-address")});
    // The address is printed once the bus listens.
    if (!m_bus.waitForStarted())
        return QStringLiteral("dbus-daemon did not start");
    // Output may come in pieces, so this waits for a whole line, up to 10 seconds for each piece;
    // an exit of the daemon also ends the wait.
    while (!m_bus.canReadLine())
        if (!m_bus.waitForReadyRead(10000))
            return QStringLiteral("dbus-daemon gave no address");
    m_address = QString::fromUtf8(m_bus.readLine().trimmed());
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
    return {};
}

QString PrivateSecretService::startKeyring() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    // These folders keep the user's own keyrings out of reach. They are the same at each call,
    // which lets a restarted daemon find the files of the one before.
    environment.insert(QStringLiteral("HOME"), m_dir.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
    environment.remove(QStringLiteral("DISPLAY")); // no unlock prompt on the screen
    m_keyring.setProcessEnvironment(environment);
    m_keyring.setStandardOutputFile(QProcess::nullDevice());
    m_keyring.setStandardErrorFile(m_dir.filePath(QStringLiteral("keyring.log")));
    // The login keyring (new at first, then the one in the data folder), unlocked with the password
    // read from standard input.
    m_keyring.start(QStringLiteral("gnome-keyring-daemon"), {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                                                             QStringLiteral("--components=secrets")});
    if (!m_keyring.waitForStarted())
        return QStringLiteral("gnome-keyring-daemon did not start");
    // The password has to stay the same between calls, or a restarted daemon could not unlock the
    // existing keyring. Closing the channel marks the end of the input.
    m_keyring.write("halvorane-test-keyring");
    m_keyring.closeWriteChannel();

    const QString connectionName = QStringLiteral("private-secret-service");
    bool owned = false;
    {
        // A named connection of its own leaves Qt's shared session bus connection unopened. The
        // inner block destroys this handle before the name is disconnected below.
        const QDBusConnection bus = QDBusConnection::connectToBus(m_address, connectionName);
        const QDeadlineTimer deadline(10000);
        // The interface is null when the connection failed, which counts as not owned. The name is
        // asked for before the deadline is checked, so `owned` holds the latest answer when the
        // loop breaks.
        while (!(owned = bus.interface() && bus.interface()->isServiceRegistered(QLatin1String(secretsName)))) {
            if (deadline.hasExpired() || m_keyring.state() == QProcess::NotRunning)
                break;
            m_keyring.waitForFinished(20); // a bounded wait for the daemon to take its name
        }
    }
    QDBusConnection::disconnectFromBus(connectionName);
    return owned ? QString() : QStringLiteral("gnome-keyring-daemon did not take the Secret Service name");
}

// The process object can start again only once the old daemon has ended, and a frozen one has to
// be resumed for that.
QString PrivateSecretService::restart() {
    resume();
    end(m_keyring);
    return startKeyring();
}

// The frozen process still counts as running and keeps its bus connection, so callers wait instead
// of getting an error.
void PrivateSecretService::stop() { signalKeyring(SIGSTOP); }

void PrivateSecretService::resume() { signalKeyring(SIGCONT); }

// The check matters: without a process the PID is 0, and kill would then signal this whole process
// group.
void PrivateSecretService::signalKeyring(int signal) {
    if (m_keyring.state() != QProcess::NotRunning)
        ::kill(pid_t(m_keyring.processId()), signal);
}

} // namespace halvorane::test
