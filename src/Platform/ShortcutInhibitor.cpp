/*
 * Asks the Wayland compositor to leave its shortcuts to one window and mirrors the compositor's
 * answer as a flag and a signal. `inhibit` gathers the manager, surface and seat, and wraps the
 * new protocol object. The answer comes later through `Listener`, which passes it to `setActive`,
 * so a fresh inhibitor starts out inactive.
 */
#include "Platform/ShortcutInhibitor.h"

#include "Platform/WaylandConnection.h"

#include "keyboard-shortcuts-inhibit-unstable-v1-client-protocol.h"

namespace halvorane {

namespace {

// The compositor's manager, bound once; nullptr where it has none.
zwp_keyboard_shortcuts_inhibit_manager_v1 *manager(WaylandConnection &connection) {
    // Initialised by the first call only; a null result is kept as well, so later calls do not
    // bind again.
    static zwp_keyboard_shortcuts_inhibit_manager_v1 *bound =
        connection.bind<zwp_keyboard_shortcuts_inhibit_manager_v1>(&zwp_keyboard_shortcuts_inhibit_manager_v1_interface,
                                                                   1);
    return bound;
}

} // namespace

struct ShortcutInhibitor::Listener {
    static void active(void *data, zwp_keyboard_shortcuts_inhibitor_v1 *) {
        static_cast<ShortcutInhibitor *>(data)->setActive(true);
    }
    static void inactive(void *data, zwp_keyboard_shortcuts_inhibitor_v1 *) {
        static_cast<ShortcutInhibitor *>(data)->setActive(false);
    }
    // The entries follow the protocol's event order, active before inactive; both have the same
    // signature, so a swap would compile and invert the state.
    static constexpr zwp_keyboard_shortcuts_inhibitor_v1_listener events{active, inactive};
};

std::unique_ptr<ShortcutInhibitor> ShortcutInhibitor::inhibit(QWindow *window) {
    WaylandConnection *connection = WaylandConnection::shared();
    if (!connection)
        return nullptr;
    zwp_keyboard_shortcuts_inhibit_manager_v1 *inhibitManager = manager(*connection);
    wl_surface *surface = WaylandConnection::surfaceOf(window);
    wl_seat *seat = connection->seat();
    if (!inhibitManager || !surface || !seat)
        return nullptr;
    std::unique_ptr<ShortcutInhibitor> inhibitor(new ShortcutInhibitor(
        zwp_keyboard_shortcuts_inhibit_manager_v1_inhibit_shortcuts(inhibitManager, surface, seat)));
    // Requests wait in the client's buffer until flushed.
    connection->flush();
    return inhibitor;
}

ShortcutInhibitor::ShortcutInhibitor(zwp_keyboard_shortcuts_inhibitor_v1 *inhibitor) : m_inhibitor(inhibitor) {
    zwp_keyboard_shortcuts_inhibitor_v1_add_listener(m_inhibitor, &Listener::events, this);
}

ShortcutInhibitor::~ShortcutInhibitor() {
    zwp_keyboard_shortcuts_inhibitor_v1_destroy(m_inhibitor);
    // Sends the destroy request now, so the shortcuts return without waiting for other traffic.
    if (WaylandConnection *connection = WaylandConnection::shared())
        connection->flush();
}

void ShortcutInhibitor::setActive(bool active) {
    if (active == m_isActive)
        return;
    // Stored before the signal, so a slot that asks `isActive` reads the new value.
    m_isActive = active;
    emit activeChanged(active);
}

} // namespace halvorane
