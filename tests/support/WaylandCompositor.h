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

    struct Options {
        Options() = default; // not an aggregate, so that a braced list of sizes means monitors
        // Lines added to sway's configuration (a binding, say).
        QByteArray swayConfiguration;
        // Whether sway's seat has a keyboard from the start, as a desktop's has: an idle virtual
        // keyboard that lasts as long as sway. A window focused while the seat has no keyboard
        // never hears of one added later, so keys typed into it then never arrive.
        bool keyboard = false;
        // mutter starts with a 1280x720 virtual monitor and one more of each size here ("800x600").
        QStringList moreMonitors;
    };

    explicit WaylandCompositor(Kind kind = Kind::sway, QStringList moreMonitors = {});
    WaylandCompositor(Kind kind, Options options);
    ~WaylandCompositor();
    WaylandCompositor(const WaylandCompositor &) = delete;
    WaylandCompositor &operator=(const WaylandCompositor &) = delete;

    // Starts it and waits (bounded) until its sockets answer; answers why it could not, or an
    // empty text.
    QString start();
    // `start` for a test's main(), which then makes it this process's display; answers the code the
    // test ends with when it could not start (a sway fails the test, another compositor skips it
    // with 77 and the reason), or 0.
    int startForTestMain();

    Kind kind() const { return m_kind; }
    // The compositor's Wayland socket, as an absolute path (a WAYLAND_DISPLAY that needs no
    // XDG_RUNTIME_DIR of the client's).
    const QString &waylandDisplay() const { return m_waylandDisplay; }
    // sway's IPC socket (SWAYSOCK); empty for the others.
    const QString &swaySocket() const { return m_swaySocket; }
    // The address of the compositor's own session bus (mutter, KWin); empty for sway.
    const QString &sessionBus() const { return m_sessionBus; }
    // The compositor's runtime folder, which its user (and so a command it runs) may write in.
    QString runtimeDir() const { return m_dir.filePath(QStringLiteral("run")); }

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
    QString startKeyboard();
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

    Kind m_kind;
    Options m_options;
    QTemporaryDir m_dir;
    std::vector<std::unique_ptr<QProcess>> m_processes; // in the order they started
    QString m_waylandDisplay;
    QString m_swaySocket;
    QString m_sessionBus;
};

} // namespace halvorane::test

// The main() of a test whose application (of the class given) runs on a compositor of its own on
// Qt's wayland platform; the compositor is made with the arguments that follow, the test object with
// the compositor. A sway that does not start fails the test; another compositor that does not start
// skips it (77) with the reason.
#define HALVORANE_TEST_MAIN_ON_WAYLAND_AS(Application, TestObject, ...)                                                \
    int main(int argc, char *argv[]) {                                                                                 \
        halvorane::test::WaylandCompositor compositor(__VA_ARGS__);                                                    \
        if (const int code = compositor.startForTestMain(); code != 0)                                                 \
            return code;                                                                                               \
        Application application(argc, argv);                                                                           \
        TestObject test(compositor);                                                                                   \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }

#define HALVORANE_TEST_MAIN_ON_WAYLAND(TestObject, ...)                                                                \
    HALVORANE_TEST_MAIN_ON_WAYLAND_AS(QGuiApplication, TestObject, __VA_ARGS__)
