/*
 * Starts sway, mutter or KWin without a screen, in a temporary folder with a runtime and a home
 * folder of its own, and lets a test connect to it. `start` prepares the folders and hands over to
 * the starter of the chosen kind, which launches its programs one by one and waits until each
 * answers. Those waits find the sockets and the bus address from which `environment` is built, so
 * `makeCurrent`, `wtype` and `swaymsg` need a successful start first. A starter answers an empty
 * text on success and otherwise the reason.
 */
#include "support/WaylandCompositor.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace halvorane::test {

namespace {

// The limit of one wait, not of a whole start: KWin's start waits four times (bus, Wayland socket,
// portal backend, portal), so it may take some 80 s to give up.
constexpr int startTimeoutMs = 20000;

// The socket of the runtime folder whose name matches, once something listens on it; empty before.
QString listeningSocket(const QString &folder, const QString &pattern) {
    // Sockets are listed only with `QDir::System`. The pattern must match the whole name:
    // `wayland-[0-9]` takes `wayland-0` but not a `wayland-0.lock` beside it.
    const QStringList names = QDir(folder).entryList({pattern}, QDir::System);
    for (const QString &name : names) {
        const QString path = QDir(folder).filePath(name);
        QLocalSocket socket;
        socket.connectToServer(path);
        // A socket file can be there before its owner listens, so only a connection that succeeds
        // counts. It closes again when `socket` goes out of scope.
        if (socket.waitForConnected(100))
            return path;
    }
    return {};
}

bool hasBusName(const QString &address, const QString &busName) {
    const QString connectionName = QStringLiteral("halvorane-compositor-probe");
    bool registered = false;
    {
        // The inner block drops this reference before `disconnectFromBus`, as Qt keeps a
        // connection open while a `QDBusConnection` still refers to it. The next look can then
        // connect afresh under the same name.
        QDBusConnection bus = QDBusConnection::connectToBus(address, connectionName);
        // `interface()` is null without a connection, so `isConnected` has to be asked first.
        registered = bus.isConnected() && bus.interface()->isServiceRegistered(busName);
    }
    QDBusConnection::disconnectFromBus(connectionName);
    return registered;
}

// The first of the places where Debian installs the program, or an empty text.
QString installed(const QStringList &candidates) {
    for (const QString &path : candidates)
        if (QFileInfo(path).isExecutable())
            return path;
    return {};
}

QString portalBackend() {
    QStringList candidates{QStringLiteral("/usr/libexec/xdg-desktop-portal-kde")};
    // Tries each folder below /usr/lib as an architecture's, for example
    // /usr/lib/x86_64-linux-gnu/libexec/xdg-desktop-portal-kde.
    for (const QString &triplet : QDir(QStringLiteral("/usr/lib")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        candidates.append(QStringLiteral("/usr/lib/%1/libexec/xdg-desktop-portal-kde").arg(triplet));
    return installed(candidates);
}

} // namespace

// Takes default options from the other constructor and then sets the extra monitors, which only
// `startMutter` reads.
WaylandCompositor::WaylandCompositor(Kind kind, QStringList moreMonitors) : WaylandCompositor(kind, Options()) {
    m_options.moreMonitors = std::move(moreMonitors);
}

WaylandCompositor::WaylandCompositor(Kind kind, Options options) : m_kind(kind), m_options(std::move(options)) {}

WaylandCompositor::~WaylandCompositor() {
    // Last started, first ended: for KWin the portal, its backend, the compositor and then the
    // bus, so that no program loses the bus or display it uses before its own turn comes.
    for (auto process = m_processes.rbegin(); process != m_processes.rend(); ++process) {
        if ((*process)->state() == QProcess::NotRunning)
            continue;
        (*process)->terminate();
        // A program that ignores the polite request for 5 s is killed, and waited for again so
        // that it has ended before its `QProcess` is destroyed.
        if (!(*process)->waitForFinished(5000)) {
            (*process)->kill();
            (*process)->waitForFinished();
        }
    }
}

QString WaylandCompositor::start() {
    if (!m_dir.isValid())
        return QStringLiteral("no temporary folder for the compositor");
    if (!QDir(m_dir.path()).mkpath(QStringLiteral("run")) || !QDir(m_dir.path()).mkpath(QStringLiteral("home")))
        return QStringLiteral("no runtime folder for the compositor");
    // The XDG rules ask for a runtime folder that its owner alone can enter (mode 0700).
    QFile::setPermissions(runtimeDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    switch (m_kind) {
    case Kind::sway: return startSway();
    case Kind::mutter: return startMutter();
    case Kind::kwin: return startKWin();
    }
    return {};
}

// Answers what the test's `main` acts on: 0 with the environment already switched to the
// compositor, 1 for a failure, 77 for a skip. Any problem with sway is a failure, even a missing
// program, while mutter and KWin skip with the reason.
int WaylandCompositor::startForTestMain() {
    const QString problem = start();
    if (problem.isEmpty()) {
        makeCurrent();
        return 0;
    }
    if (m_kind == Kind::sway) {
        qCritical("FAIL: %s", qPrintable(problem));
        return 1;
    }
    qWarning("SKIP: %s", qPrintable(problem));
    return 77;
}

// sway refuses to run as root: then it runs as "nobody", whose runtime folder it is; the folders
// above it may be passed through, and root (the test and the program under test) still connects.
QString WaylandCompositor::startSway() {
    if (QStandardPaths::findExecutable(QStringLiteral("sway")).isEmpty())
        return QStringLiteral("needs sway");
    const QString config = m_dir.filePath(QStringLiteral("sway.config"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write sway's configuration");
    // The test's own lines come last, after the output and Xwayland settings they may add to.
    file.write("output HEADLESS-1 resolution 1280x720\n"
               "xwayland disable\n" +
               m_options.swayConfiguration + '\n');
    file.close();
    QProcessEnvironment env = compositorEnvironment();
    // No screen, graphics card or input device is needed: wlroots uses a headless output, draws in
    // software with pixman and accepts having no input devices.
    env.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
    env.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
    env.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
    QString program = QStringLiteral("sway");
    QStringList arguments{QStringLiteral("-c"), config};
    if (geteuid() == 0) {
        const passwd *user = getpwnam("nobody");
        const group *group = getgrnam("nogroup");
        if (!user || !group)
            return QStringLiteral("sway refuses root, and there is no user nobody:nogroup to run it as");
        // sway creates its sockets in the runtime folder, so nobody must own it. The `home` folder
        // still belongs to root, hence HOME moves to the runtime folder as well.
        if (chown(qPrintable(runtimeDir()), user->pw_uid, group->gr_gid) != 0)
            return QStringLiteral("cannot give sway's runtime folder to nobody");
        env.insert(QStringLiteral("HOME"), runtimeDir());
        // A `QTemporaryDir` is closed to other users. The execute bits let nobody pass through to
        // the runtime folder without listing this one, and the configuration is then made readable
        // for it.
        QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup |
                                                QFile::ExeOther);
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        // setpriv replaces itself with sway, so the launched process is sway itself and the
        // `QProcess` goes on watching and ending the right program.
        arguments = QStringList{QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                                QStringLiteral("--clear-groups"), program} +
                    arguments;
        program = QStringLiteral("setpriv");
    }
    QProcess *sway = launch(QStringLiteral("sway"), program, arguments, env);
    if (const QString why = waitForSocket(sway, QStringLiteral("sway")); !why.isEmpty())
        return why;
    // The IPC socket is a second one beside the Wayland socket, with varying parts in its name. It
    // must be known before `startKeyboard`, whose check goes through `swaymsg`.
    if (const QString why = waitFor(sway, QStringLiteral("sway"),
                                    [this] {
                                        m_swaySocket = listeningSocket(runtimeDir(), QStringLiteral("sway-ipc.*.sock"));
                                        return !m_swaySocket.isEmpty();
                                    });
        !why.isEmpty())
        return why;
    return m_options.keyboard ? startKeyboard() : QString();
}

// wtype holding its virtual keyboard for an hour, until sway's seat lists it.
QString WaylandCompositor::startKeyboard() {
    QProcessEnvironment env = compositorEnvironment();
    // Laid over the compositor's environment, this gives wtype the display that `waitForSocket`
    // has found.
    env.insert(environment());
    QProcess *keyboard = launch(QStringLiteral("wtype"), QStringLiteral("wtype"),
                                {QStringLiteral("-s"), QStringLiteral("3600000")}, env);
    // While `swaymsg` fails it answers empty bytes, which counts as not ready, so the question is
    // simply asked again.
    return waitFor(keyboard, QStringLiteral("wtype"), [this] {
        return swaymsg({QStringLiteral("-t"), QStringLiteral("get_inputs")}).contains("\"keyboard\"");
    });
}

QString WaylandCompositor::startMutter() {
    if (QStandardPaths::findExecutable(QStringLiteral("mutter")).isEmpty())
        return QStringLiteral("needs mutter");
    // The bus comes first, since `launch` passes its address only to programs started afterwards.
    if (const QString why = startSessionBus(); !why.isEmpty())
        return why;
    QStringList arguments{QStringLiteral("--headless"), QStringLiteral("--virtual-monitor"),
                          QStringLiteral("1280x720"),   QStringLiteral("--wayland"),
                          QStringLiteral("--no-x11"),   QStringLiteral("--wayland-display"),
                          QStringLiteral("wayland-0")};
    // Each size becomes an option pair of its own: `800x600` adds `--virtual-monitor 800x600`
    // after the first monitor of 1280x720.
    for (const QString &size : m_options.moreMonitors)
        arguments << QStringLiteral("--virtual-monitor") << size;
    QProcess *mutter = launch(QStringLiteral("mutter"), QStringLiteral("mutter"), arguments, compositorEnvironment());
    return waitForSocket(mutter, QStringLiteral("mutter"));
}

// The installed kwin_wayland carries a file capability (cap_sys_resource) that a container refuses
// to execute: a copy, which has none, runs under the same name.
// Its portal backend is started by hand, as the bus activates nothing.
QString WaylandCompositor::startKWin() {
    const QString installedKWin = installed({QStringLiteral("/usr/bin/kwin_wayland")});
    const QString backend = portalBackend();
    const QString portal = installed({QStringLiteral("/usr/libexec/xdg-desktop-portal")});
    if (installedKWin.isEmpty() || backend.isEmpty() || portal.isEmpty())
        return QStringLiteral("needs kwin-wayland, xdg-desktop-portal and xdg-desktop-portal-kde");
    const QString kwin = m_dir.filePath(QStringLiteral("bin/kwin_wayland"));
    // `QFile::copy` does not overwrite, so a second `start` on the same object ends here.
    if (!QDir(m_dir.path()).mkpath(QStringLiteral("bin")) || !QFile::copy(installedKWin, kwin))
        return QStringLiteral("cannot copy kwin_wayland");
    if (const QString why = startSessionBus(); !why.isEmpty())
        return why;
    QProcess *compositor = launch(QStringLiteral("kwin_wayland"), kwin,
                                  {QStringLiteral("--virtual"), QStringLiteral("--no-lockscreen"),
                                   QStringLiteral("--socket"), QStringLiteral("wayland-0"), QStringLiteral("--width"),
                                   QStringLiteral("1280"), QStringLiteral("--height"), QStringLiteral("720")},
                                  compositorEnvironment());
    if (const QString why = waitForSocket(compositor, QStringLiteral("kwin_wayland")); !why.isEmpty())
        return why;
    QProcessEnvironment env = compositorEnvironment();
    // The portal programs are clients of the new compositor, so they need its display, known only
    // since the wait above.
    env.insert(QStringLiteral("WAYLAND_DISPLAY"), m_waylandDisplay);
    env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("KDE"));
    // The backend is a Qt 5 program; Debian's package pulls no Qt 5 wayland platform in, and its
    // shortcuts go through KWin's kglobalaccel on the bus, not through a window.
    QProcessEnvironment backendEnv = env;
    backendEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess *kde = launch(QStringLiteral("xdg-desktop-portal-kde"), backend, {}, backendEnv);
    // The backend must own its name before the portal starts, because this bus would not start it
    // on demand.
    if (const QString why = waitForBusName(kde, QStringLiteral("xdg-desktop-portal-kde"),
                                           QStringLiteral("org.freedesktop.impl.portal.desktop.kde"));
        !why.isEmpty())
        return why;
    QProcess *frontend = launch(QStringLiteral("xdg-desktop-portal"), portal, {QStringLiteral("-r")}, env);
    return waitForBusName(frontend, QStringLiteral("xdg-desktop-portal"),
                          QStringLiteral("org.freedesktop.portal.Desktop"));
}

// A session bus for the compositor and its services alone, which activates nothing installed.
QString WaylandCompositor::startSessionBus() {
    const QString socket = m_dir.filePath(QStringLiteral("bus"));
    // `--nofork` keeps the daemon as our own child; if it went to the background, `waitFor` would
    // take it for ended and the destructor could not stop it.
    QProcess *bus = launch(QStringLiteral("dbus-daemon"), QStringLiteral("dbus-daemon"),
                           {QStringLiteral("--config-file=" HALVORANE_SOURCE_DIR "/tests/support/session-bus.conf"),
                            QStringLiteral("--address=unix:path=") + socket, QStringLiteral("--nofork"),
                            QStringLiteral("--nopidfile")},
                           compositorEnvironment());
    if (const QString why = waitFor(bus, QStringLiteral("dbus-daemon"),
                                    [this] { return !listeningSocket(m_dir.path(), QStringLiteral("bus")).isEmpty(); });
        !why.isEmpty())
        return why;
    // Set only once the daemon listens. From here on `launch` and `environment` hand the address
    // out; for sway it stays empty.
    m_sessionBus = QStringLiteral("unix:path=") + socket;
    return {};
}

QProcess *WaylandCompositor::launch(const QString &name, const QString &program, const QStringList &arguments,
                                    QProcessEnvironment env) {
    if (!m_sessionBus.isEmpty())
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_sessionBus);
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(env);
    process->setWorkingDirectory(m_dir.path());
    // The log is named after `name`, not the program, and `whyItEnded` looks it up by the same
    // name: sway run through setpriv still writes to sway.log. Callers must therefore give
    // `launch` and the wait the same name.
    process->setStandardOutputFile(m_dir.filePath(name + QStringLiteral(".log")));
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->start(program, arguments);
    // The result is not needed here: a program that could not start is not running, which the
    // following `waitFor` reports.
    process->waitForStarted();
    m_processes.push_back(std::move(process));
    // `m_processes` keeps ownership. The pointer stays valid when the vector grows, as only the
    // `unique_ptr`s move.
    return m_processes.back().get();
}

QString WaylandCompositor::waitForSocket(QProcess *process, const QString &name) {
    return waitFor(process, name, [this] {
        // Keeps the socket's path as a side effect of the check, so the display is known as soon
        // as the wait succeeds.
        m_waylandDisplay = listeningSocket(runtimeDir(), QStringLiteral("wayland-[0-9]"));
        return !m_waylandDisplay.isEmpty();
    });
}

QString WaylandCompositor::waitForBusName(QProcess *process, const QString &name, const QString &busName) {
    return waitFor(process, name, [this, busName] { return hasBusName(m_sessionBus, busName); });
}

// Looks again each 20 ms until `ready`, the process ends or the time is up.
QString WaylandCompositor::waitFor(QProcess *process, const QString &name, const std::function<bool()> &ready) {
    const QDeadlineTimer deadline(startTimeoutMs);
    // The condition is looked at before the process and the clock, so it wins even when the time
    // has just run out. A slow look, such as one through `swaymsg`, can stretch the wait beyond
    // the limit.
    while (!ready()) {
        if (process->state() == QProcess::NotRunning)
            return whyItEnded(name);
        if (deadline.hasExpired())
            return name + QStringLiteral(" did not answer within %1 s").arg(startTimeoutMs / 1000);
        // Serves as the pause between looks, and returns early when the process ends.
        process->waitForFinished(20);
    }
    return {};
}

// The last line it wrote, which says why it gave up.
QString WaylandCompositor::whyItEnded(const QString &name) const {
    QFile log(m_dir.filePath(name + QStringLiteral(".log")));
    QString last;
    if (log.open(QIODevice::ReadOnly))
        for (const QByteArray &line : log.readAll().split('\n'))
            if (!line.trimmed().isEmpty())
                last = QString::fromUtf8(line.trimmed());
    return name + QStringLiteral(" did not start: ") + (last.isEmpty() ? QStringLiteral("(no output)") : last);
}

// The test's environment without its sessions (display, bus, settings folders): the compositor's
// settings and state stay in its own home folder.
QProcessEnvironment WaylandCompositor::compositorEnvironment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Inherited values would point the compositor at the developer's display, bus or settings, or
    // force a Qt platform on KWin.
    for (const char *name :
         {"DISPLAY", "WAYLAND_DISPLAY", "SWAYSOCK", "DBUS_SESSION_BUS_ADDRESS", "QT_QPA_PLATFORM", "XDG_CONFIG_HOME",
          "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_CURRENT_DESKTOP", "XDG_SESSION_TYPE"})
        env.remove(QString::fromLatin1(name));
    // With a runtime folder of its own, a fixed name like `wayland-0` cannot clash with a running
    // session's socket.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir());
    env.insert(QStringLiteral("HOME"), m_dir.filePath(QStringLiteral("home")));
    return env;
}

QProcessEnvironment WaylandCompositor::environment() const {
    QProcessEnvironment env;
    // This is the socket's path rather than its bare name. libwayland takes an absolute path as it
    // is, so clients need no change of XDG_RUNTIME_DIR.
    env.insert(QStringLiteral("WAYLAND_DISPLAY"), m_waylandDisplay);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    // Empty rather than left out: these values are laid over an existing environment, where a
    // missing entry would let the inherited X display through.
    env.insert(QStringLiteral("DISPLAY"), QString());
    switch (m_kind) {
    case Kind::sway:
        env.insert(QStringLiteral("SWAYSOCK"), m_swaySocket);
        env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("sway"));
        break;
    case Kind::mutter: env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME")); break;
    case Kind::kwin: env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("KDE")); break;
    }
    // Without a private bus, as with sway, the caller's own bus address stays in force.
    if (!m_sessionBus.isEmpty())
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_sessionBus);
    return env;
}

// Changes the environment of this very process, so it has to run before the Qt application is
// created, which is when the platform is chosen.
void WaylandCompositor::makeCurrent() const {
    const QProcessEnvironment env = environment();
    for (const QString &name : env.keys())
        qputenv(qPrintable(name), env.value(name).toUtf8());
}

namespace {

// Runs the event loop until the process ends or the time is up; answers whether it ended. A window
// of this process goes on reading its events meanwhile: keys wtype typed into it while the process
// waited without reading them never arrived. Before the application exists there is no event loop
// and no window, and it simply waits.
bool awaitEnd(QProcess &process, int milliseconds) {
    // Called right after `start`, so a process that is not running here could not be started.
    if (process.state() == QProcess::NotRunning)
        return false;
    if (!QCoreApplication::instance())
        return process.waitForFinished(milliseconds) && process.error() != QProcess::FailedToStart;
    QEventLoop loop;
    // A program that fails to start emits `errorOccurred` but never `finished`, so both must end
    // the loop.
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
    // After a time-out the process is still running, which gives false. A failed start leaves it
    // not running too, hence the second condition.
    return process.state() == QProcess::NotRunning && process.error() != QProcess::FailedToStart;
}

// Runs a helper program against the compositor; answers its standard output, or its error.
QByteArray runHelper(const QString &program, const QStringList &arguments, const QProcessEnvironment &session,
                     QString *error) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The compositor's values replace the inherited ones of the same name; the rest, such as PATH,
    // stays.
    env.insert(session);
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    QString why;
    // A helper still running after 10 s is killed when `process` is destroyed at the end of this
    // function.
    if (!awaitEnd(process, 10000))
        why = program + QStringLiteral(" did not end: ") + process.errorString();
    else if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        why = program + QStringLiteral(" failed: ") +
              QString::fromUtf8(process.readAllStandardError() + process.readAllStandardOutput()).trimmed();
    // Written on success too, so an old text in the caller's variable is cleared and an empty one
    // means success.
    if (error)
        *error = why;
    return why.isEmpty() ? process.readAllStandardOutput() : QByteArray();
}

} // namespace

// Answers an empty text once wtype has ended well, otherwise the reason. Its standard output is
// dropped.
QString WaylandCompositor::wtype(const QStringList &arguments) const {
    QString error;
    runHelper(QStringLiteral("wtype"), arguments, environment(), &error);
    return error;
}

// Empty bytes can mean a failure or a command that printed nothing; only `error` tells them apart.
QByteArray WaylandCompositor::swaymsg(const QStringList &arguments, QString *error) const {
    return runHelper(QStringLiteral("swaymsg"), QStringList{QStringLiteral("-s"), m_swaySocket} + arguments,
                     environment(), error);
}

} // namespace halvorane::test
