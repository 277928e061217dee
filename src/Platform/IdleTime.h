#pragma once
// Seconds since the user last moved, clicked, scrolled or typed.

#include <QDBusConnection>
#include <memory>

namespace halvorane {

class WaylandConnection;

class IdleTime {
public:
    virtual ~IdleTime() = default;
    // Immediate; +infinity when no input source can be asked (no X display, a Wayland desktop that
    // tells no idle time).
    virtual double idleSeconds() const = 0;

    // The X server's counter under X11; on Wayland the first source the desktop offers: GNOME's
    // idle monitor, KDE's screen saver, then the idle protocols of the compositor.
    static const IdleTime &system();
    // The Wayland choice, asking `session` for the desktops' services; never null.
    static std::unique_ptr<IdleTime> forWayland(QDBusConnection session, WaylandConnection *wayland);
};

// The X server's own idle counter (the XScreenSaver extension), which every input device resets.
class X11IdleTime : public IdleTime {
public:
    double idleSeconds() const override;
};

// No source can be asked: always +infinity.
class UnknownIdleTime : public IdleTime {
public:
    double idleSeconds() const override;
};

} // namespace halvorane
