#pragma once
// The platform layer's use of Qt's own Wayland connection: the globals the compositor announced
// when the program started, binding one of them, and the wl_surface of a window. Bound objects
// live on Qt's default event queue, so their events are handled on the main thread as Qt reads
// the connection. Main thread.

#include <QHash>
#include <QString>
#include <cstdint>
#include <optional>

class QWindow;
struct wl_display;
struct wl_event_queue;
struct wl_interface;
struct wl_registry;
struct wl_seat;
struct wl_surface;

namespace halvorane {

class WaylandConnection {
public:
    // The connection; nullptr when Qt does not run on Wayland.
    static WaylandConnection *shared();

    WaylandConnection(const WaylandConnection &) = delete;
    WaylandConnection &operator=(const WaylandConnection &) = delete;

    wl_display *display() const { return m_display; }

    // The version of an announced global, by its interface name ("ext_idle_notifier_v1"); absent
    // when the compositor has none.
    std::optional<uint32_t> version(const char *interfaceName) const;
    // Binds the global of `interface` at the lower of its version and `maxVersion`; nullptr when
    // the compositor has none. The caller owns the proxy.
    void *bind(const wl_interface *interface, uint32_t maxVersion) const;
    template <class T>
    T *bind(const wl_interface *interface, uint32_t maxVersion) const {
        return static_cast<T *>(bind(interface, maxVersion));
    }
    // The first seat, bound once for the program's own requests; nullptr without one.
    wl_seat *seat();

    // Sends the requests made so far and waits until the compositor has handled them, handling
    // the events it sent back meanwhile.
    void roundtrip() const;
    void flush() const;

    // The window's surface; nullptr while the window has none (before it is shown).
    static wl_surface *surfaceOf(QWindow *window);

private:
    struct Global {
        uint32_t name;
        uint32_t version;
    };
    struct Listener;

    explicit WaylandConnection(wl_display *display);

    wl_display *m_display;
    wl_event_queue *m_queue = nullptr;
    wl_registry *m_registry = nullptr;
    QHash<QString, Global> m_globals;
    wl_seat *m_seat = nullptr;
};

} // namespace halvorane
