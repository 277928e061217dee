#pragma once
// A headless Wayland compositor of the test's own, in a private runtime folder (XDG_RUNTIME_DIR,
// mode 0700, owned by the compositor's user): sway (as an unprivileged user when the test runs as
// root, since sway refuses root), mutter on a session bus of its own, or kwin_wayland --virtual
// with xdg-desktop-portal and its KDE backend on a session bus of its own. Every process it starts
// ends by its PID when the object goes.
//
// sway must start wherever the tests run: a test fails when it does not. A test of mutter or KWin
// is skipped with the reason `start` gives when that compositor cannot start on the machine.

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <vector>

namespace halvorane::test {

class WaylandCompositor {
public:
    enum class Kind { sway, mutter, kwin };

    // mutter starts with a 1280x720 virtual monitor and one more of each size in `moreMonitors`
    // ("800x600").
    explicit WaylandCompositor(Kind kind = Kind::sway, QStringList moreMonitors = {});
    ~WaylandCompositor();
    WaylandCompositor(const WaylandCompositor &) = delete;
    WaylandCompositor &operator=(const WaylandCompositor &) = delete;

    // Starts it and waits (bounded) until its sockets answer; answers why it could not, or an
    // empty text.
    QString start();

    Kind kind() const { return m_kind; }
    // The compositor's Wayland socket, as an absolute path (a WAYLAND_DISPLAY that needs no
    // XDG_RUNTIME_DIR of the client's).
    const QString &waylandDisplay() const { return m_waylandDisplay; }
    // sway's IPC socket (SWAYSOCK); empty for the others.
    const QString &swaySocket() const { return m_swaySocket; }
    // The address of the compositor's own session bus (mutter, KWin); empty for sway.
    const QString &sessionBus() const { return m_sessionBus; }

    // What a program (a QProcess) needs to run on this compositor with Qt's wayland platform:
    // WAYLAND_DISPLAY, SWAYSOCK, the compositor's session bus where it has one, the session type
    // and desktop, and an empty DISPLAY so that nothing reaches an X server.
    QProcessEnvironment environment() const;
    // Makes it this process's display: call it before the QGuiApplication exists.
    void makeCurrent() const;

    // Sends keys with one wtype call (`-d 20 -k Return`, text, …: pauses inside one call, since
    // separate calls lose the first key); answers wtype's error, or an empty text.
    QString wtype(const QStringList &arguments) const;
    // Runs swaymsg with the arguments; answers its standard output, or its error as `error`.
    QByteArray swaymsg(const QStringList &arguments, QString *error = nullptr) const;

private:
    QString startSway();
    QString startMutter();
    QString startKWin();
    QString startSessionBus();
    // Starts a process with its output in "<name>.log" of the compositor's folder.
    QProcess *launch(const QString &name, const QString &program, const QStringList &arguments,
                     QProcessEnvironment env);
    QString waitForSocket(QProcess *process, const QString &name);
    QString waitForBusName(QProcess *process, const QString &name, const QString &busName);
    QString waitFor(QProcess *process, const QString &name, const std::function<bool()> &ready);
    QString whyItEnded(const QString &name) const;
    QProcessEnvironment compositorEnvironment() const;
    QString runtimeDir() const { return m_dir.filePath(QStringLiteral("run")); }

    Kind m_kind;
    QStringList m_moreMonitors;
    QTemporaryDir m_dir;
    std::vector<std::unique_ptr<QProcess>> m_processes; // in the order they started
    QString m_waylandDisplay;
    QString m_swaySocket;
    QString m_sessionBus;
};

} // namespace halvorane::test

// The main() of a test whose QGuiApplication runs on a compositor of its own on Qt's wayland
// platform; the test object is made with the compositor, which is made with the arguments after
// the test object's name. A sway that does not start fails the test; another compositor that does
// not start skips it (77) with the reason.
#define HALVORANE_TEST_MAIN_ON_WAYLAND(TestObject, ...)                                                                \
    int main(int argc, char *argv[]) {                                                                                 \
        halvorane::test::WaylandCompositor compositor(__VA_ARGS__);                                                    \
        if (const QString problem = compositor.start(); !problem.isEmpty()) {                                          \
            if (compositor.kind() == halvorane::test::WaylandCompositor::Kind::sway) {                                 \
                qCritical("FAIL: %s", qPrintable(problem));                                                            \
                return 1;                                                                                              \
            }                                                                                                          \
            qWarning("SKIP: %s", qPrintable(problem));                                                                 \
            return 77;                                                                                                 \
        }                                                                                                              \
        compositor.makeCurrent();                                                                                      \
        QGuiApplication application(argc, argv);                                                                       \
        TestObject test(compositor);                                                                                   \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
