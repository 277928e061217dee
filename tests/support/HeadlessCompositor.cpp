/*
 * Runs a real Wayland compositor without a screen and points the test process at it. start()
 * prepares a private runtime folder and an environment, launches the chosen program and then polls
 * for its sockets; an empty string means success, other text says why it failed. The stored
 * environment is completed once the sockets are known, and client() passes it to helper programs,
 * so those can run only after a successful start. The destructor ends the compositor.
 */
#include "support/HeadlessCompositor.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <pwd.h>
#include <unistd.h>

namespace halvorane::test {

namespace {

const char *const swayConfig = "output HEADLESS-1 resolution 1280x720\n"
                               "xwayland disable\n";

// The unprivileged user sway runs as when the test is root: it owns the runtime folder.
std::optional<passwd> nobody() {
    if (geteuid() != 0)
        return std::nullopt;
    const passwd *user = getpwnam("nobody");
    // The copied struct holds the user and group ids themselves, but its strings still point into
    // getpwnam's static storage.
    return user ? std::optional<passwd>(*user) : std::nullopt;
}

} // namespace

HeadlessCompositor::~HeadlessCompositor() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    // The compositor gets five seconds to shut down by itself before it is killed; the last wait
    // collects the killed process.
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

QString HeadlessCompositor::start(Kind kind) {
    const QString program = kind == Kind::sway     ? QStringLiteral("sway")
                            : kind == Kind::mutter ? QStringLiteral("mutter")
                                                   : QStringLiteral("kwin_wayland");
    const QString installed = QStandardPaths::findExecutable(program);
    if (installed.isEmpty())
        return QStringLiteral("needs ") + program;
    if (!m_dir.isValid())
        return QStringLiteral("no temporary folder");
    const QString runtime = m_dir.filePath(QStringLiteral("run"));
    QDir().mkpath(runtime);
    // The XDG rules demand a runtime folder that only its owner can enter.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With either variable inherited, the compositor could attach to the desktop session the tests
    // are run from.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    QStringList arguments;
    QString command = program;
    if (kind == Kind::sway) {
        const QString config = m_dir.filePath(QStringLiteral("sway.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly) || file.write(swayConfig) < 0)
            return QStringLiteral("cannot write the sway configuration");
        // Closing flushes the buffered text, so that sway finds the whole configuration when it
        // starts.
        file.close();
        // The temporary folder is normally closed to other users, yet sway may run as one: it has
        // to pass through the folder and read the configuration.
        QFile::setPermissions(m_dir.path(), QFile::permissions(m_dir.path()) | QFile::ExeOther | QFile::ReadOther);
        QFile::setPermissions(config, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
        environment.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
        environment.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
        environment.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
        arguments = {QStringLiteral("-c"), config};
        if (const std::optional<passwd> user = nobody()) {
            // Changing the owner needs root, which nobody() has already established by returning a
            // user.
            if (chown(QFile::encodeName(runtime).constData(), user->pw_uid, user->pw_gid) != 0)
                return QStringLiteral("cannot give the runtime folder to nobody");
            // The command becomes "setpriv --reuid=nobody --regid=nogroup --clear-groups sway -c"
            // and the configuration's path: setpriv drops the rights, then runs sway.
            arguments = QStringList{QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                                    QStringLiteral("--clear-groups"), program} +
                        arguments;
            command = QStringLiteral("setpriv");
        }
    } else if (kind == Kind::kwin) {
        command = m_dir.filePath(program);
        // The copy keeps the program's contents and permissions but not file capabilities set on
        // the installed one.
        if (!QFile::copy(installed, command))
            return QStringLiteral("cannot copy kwin_wayland");
        arguments = {QStringLiteral("--virtual"), QStringLiteral("--no-lockscreen"),
                     QStringLiteral("--no-global-shortcuts"), QStringLiteral("--socket"), QStringLiteral("wayland-0")};
    } else {
        arguments = {QStringLiteral("--headless"), QStringLiteral("--virtual-monitor"),
                     QStringLiteral("1280x720"),   QStringLiteral("--virtual-monitor"),
                     QStringLiteral("800x600"),    QStringLiteral("--wayland"),
                     QStringLiteral("--no-x11")};
    }
    m_process.setProcessEnvironment(environment);
    m_process.setStandardOutputFile(m_dir.filePath(QStringLiteral("compositor.log")));
    m_process.setStandardErrorFile(m_dir.filePath(QStringLiteral("compositor.log")));
    m_process.start(command, arguments);
    if (!m_process.waitForStarted())
        return program + QStringLiteral(" did not start: ") + m_process.errorString();
    // Stored before the wait, which takes the runtime folder from it and adds the socket names.
    m_environment = environment;
    return waitForSockets(kind);
}

QString HeadlessCompositor::waitForSockets(Kind kind) {
    const QDir runtime(m_environment.value(QStringLiteral("XDG_RUNTIME_DIR")));
    const QDeadlineTimer deadline(15000);
    for (;;) {
        // Sockets are listed as system files, and the single-character wildcard takes "wayland-0"
        // but not "wayland-0.lock".
        const QStringList wayland = runtime.entryList({QStringLiteral("wayland-?")}, QDir::System);
        const QStringList ipc = runtime.entryList({QStringLiteral("sway-ipc.*.sock")}, QDir::System);
        // Sway is ready only when its IPC socket exists too; the others need just the Wayland one.
        if (!wayland.isEmpty() && (kind != Kind::sway || !ipc.isEmpty())) {
            m_environment.insert(QStringLiteral("WAYLAND_DISPLAY"), wayland.constFirst());
            if (kind == Kind::sway)
                m_environment.insert(QStringLiteral("SWAYSOCK"), runtime.filePath(ipc.constFirst()));
            break;
        }
        // A compositor that has exited ends the wait at once instead of after the full 15 seconds,
        // and the end of its log goes into the message.
        if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning) {
            QFile log(m_dir.filePath(QStringLiteral("compositor.log")));
            log.open(QIODevice::ReadOnly);
            return QStringLiteral("the compositor gave no socket: ") + QString::fromUtf8(log.readAll().right(600));
        }
        // Besides pausing, this lets QProcess notice an exit without an event loop, which the
        // state check above depends on.
        m_process.waitForFinished(20); // a bounded wait for the compositor's sockets
    }
    // The full path leaves this process its own runtime folder, which Qt wants to own.
    qputenv("WAYLAND_DISPLAY", QFile::encodeName(runtime.filePath(m_environment.value("WAYLAND_DISPLAY"))));
    if (kind == Kind::sway)
        qputenv("SWAYSOCK", m_environment.value(QStringLiteral("SWAYSOCK")).toUtf8());
    qunsetenv("DISPLAY");
    // Qt chooses its platform when the application object is created, so start() has to run before
    // that.
    qputenv("QT_QPA_PLATFORM", "wayland");
    return {};
}

// None stands for a program that did not start, took over ten seconds, crashed or returned a
// nonzero code; a success that printed nothing gives an empty array instead.
std::optional<QByteArray> HeadlessCompositor::client(const QString &program, const QStringList &arguments) const {
    QProcess process;
    process.setProcessEnvironment(m_environment);
    process.start(program, arguments);
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

} // namespace halvorane::test
