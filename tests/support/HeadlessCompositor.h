#pragma once
// A headless Wayland compositor of the test's own in a private XDG_RUNTIME_DIR, made this
// process's Wayland display (WAYLAND_DISPLAY as the socket's full path, and SWAYSOCK for sway)
// with Qt on its wayland platform: sway (pixman renderer, run as "nobody" when the test runs as root, since
// sway refuses root), mutter (on this process's session bus, with two virtual monitors) or kwin_wayland with its
// virtual outputs (a copy of the binary, whose file capability fails in a container). Start it before the application
// object; it ends when the object goes.

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

namespace halvorane::test {

class HeadlessCompositor {
public:
    enum class Kind { sway, mutter, kwin };

    ~HeadlessCompositor();

    // Starts the compositor and waits for its socket; answers why it could not, or an empty text.
    QString start(Kind kind);

    // Runs a client of the compositor (swaymsg, wtype) to its end; answers its standard output,
    // or nothing when it failed.
    std::optional<QByteArray> client(const QString &program, const QStringList &arguments) const;
    // Keys through the virtual-keyboard protocol: one wtype call (separate calls lose the first key).
    bool type(const QStringList &arguments) const { return client(QStringLiteral("wtype"), arguments).has_value(); }
    std::optional<QByteArray> swaymsg(const QStringList &arguments) const {
        return client(QStringLiteral("swaymsg"), arguments);
    }

private:
    QString waitForSockets(Kind kind);

    QTemporaryDir m_dir;
    QProcess m_process;
    QProcessEnvironment m_environment;
};

} // namespace halvorane::test
