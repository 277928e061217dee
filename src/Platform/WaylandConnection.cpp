#include "Platform/WaylandConnection.h"

#include "Platform/DisplayServer.h"

#include <QGuiApplication>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include <wayland-client.h>

#include <algorithm>

namespace halvorane {

struct WaylandConnection::Listener {
    static void global(void *data, wl_registry *, uint32_t name, const char *interface, uint32_t version) {
        auto *self = static_cast<WaylandConnection *>(data);
        const QString key = QString::fromLatin1(interface);
        if (!self->m_globals.contains(key)) // the first of several (seats, outputs) stands for all
            self->m_globals.insert(key, Global{name, version});
    }
    static void globalRemove(void *, wl_registry *, uint32_t) {}
    static constexpr wl_registry_listener registry{global, globalRemove};
};

WaylandConnection *WaylandConnection::shared() {
    static WaylandConnection *connection = []() -> WaylandConnection * {
        if (!DisplayServer::isWayland())
            return nullptr;
        QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
        auto *display =
            native ? static_cast<wl_display *>(native->nativeResourceForIntegration("wl_display")) : nullptr;
        return display ? new WaylandConnection(display) : nullptr;
    }();
    return connection;
}

// The registry is read on a queue of its own, so that listing the globals dispatches none of Qt's
// events; it stays there, unread, as the program binds only what was announced at start.
WaylandConnection::WaylandConnection(wl_display *display) : m_display(display) {
    m_queue = wl_display_create_queue(display);
    auto *wrapper = static_cast<wl_display *>(wl_proxy_create_wrapper(display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(wrapper), m_queue);
    m_registry = wl_display_get_registry(wrapper);
    wl_proxy_wrapper_destroy(wrapper);
    wl_registry_add_listener(m_registry, &Listener::registry, this);
    wl_display_roundtrip_queue(display, m_queue);
}

std::optional<uint32_t> WaylandConnection::version(const char *interfaceName) const {
    const auto found = m_globals.constFind(QString::fromLatin1(interfaceName));
    if (found == m_globals.constEnd())
        return std::nullopt;
    return found->version;
}

void *WaylandConnection::bind(const wl_interface *interface, uint32_t maxVersion) const {
    const auto found = m_globals.constFind(QString::fromLatin1(interface->name));
    if (found == m_globals.constEnd())
        return nullptr;
    // Made through a wrapper on Qt's default queue, so the object is born there: an answer the
    // compositor sends at once cannot land on the registry's unread queue.
    auto *registry = static_cast<wl_registry *>(wl_proxy_create_wrapper(m_registry));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(registry), nullptr);
    void *proxy = wl_registry_bind(registry, found->name, interface, std::min(found->version, maxVersion));
    wl_proxy_wrapper_destroy(registry);
    return proxy;
}

wl_seat *WaylandConnection::seat() {
    if (!m_seat)
        m_seat = bind<wl_seat>(&wl_seat_interface, 1);
    return m_seat;
}

void WaylandConnection::roundtrip() const { wl_display_roundtrip(m_display); }

void WaylandConnection::flush() const { wl_display_flush(m_display); }

wl_surface *WaylandConnection::surfaceOf(QWindow *window) {
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    if (!native || !window || !window->handle())
        return nullptr;
    return static_cast<wl_surface *>(native->nativeResourceForWindow("surface", window));
}

} // namespace halvorane
