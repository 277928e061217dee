#pragma once
// Display sleep and wake on a Wayland desktop, by the compositor's own interface: GNOME's display
// configuration (Mutter's "PowerSaveMode", 0 on and 3 off), KDE's display power protocol
// (org_kde_kwin_dpms) or sway's IPC ("output * dpms off|on"). Every request is bounded by a
// time-out, since a compositor may not answer. Main thread.

#include <QDBusConnection>
#include <QFuture>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

namespace halvorane {

class WaylandConnection;

class CompositorPower {
public:
    static constexpr std::chrono::milliseconds defaultTimeout{2000};

    virtual ~CompositorPower() = default;

    // Whether every display is asleep; absent when the compositor does not tell.
    virtual std::optional<bool> areAsleep() const = 0;
    // Puts the displays to sleep or wakes them; answers as a display tool's result text would:
    // "exit=0", or "exit=1 stderr=" and the compositor's error.
    virtual QFuture<QString> setAsleep(bool asleep) = 0;

    // The first interface this desktop answers on: GNOME's, KDE's, sway's; null when none does.
    static std::unique_ptr<CompositorPower> forWayland(QDBusConnection session, WaylandConnection *wayland);

    // Each null when the desktop does not answer on it.
    static std::unique_ptr<CompositorPower> mutter(QDBusConnection bus,
                                                   std::chrono::milliseconds timeout = defaultTimeout);
    static std::unique_ptr<CompositorPower> kde(WaylandConnection &wayland,
                                                std::chrono::milliseconds timeout = defaultTimeout);
    static std::unique_ptr<CompositorPower> sway(std::chrono::milliseconds timeout = defaultTimeout);

    // The result texts.
    static QString succeeded();
    static QString failed(const QString &error);
};

} // namespace halvorane
