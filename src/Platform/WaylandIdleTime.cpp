/*
 * Derives idle seconds from two compositor events. create binds one of two idle protocols and asks
 * for a notice after the threshold; idled then stores the clock's time, resumed clears it, and
 * idleSeconds computes from it on demand. Whichever protocol is used, both events end in the same
 * two methods.
 */
#include "Platform/WaylandIdleTime.h"

#include "Platform/WaylandConnection.h"

#include "ext-idle-notify-v1-client-protocol.h"
#include "kde-idle-client-protocol.h"

namespace halvorane {

struct WaylandIdleTime::Listener {
    // The auto parameter makes this a template, so one function fits the listener tables of both
    // protocols.
    static void idled(void *data, auto *) { static_cast<WaylandIdleTime *>(data)->idled(); }
    static void resumed(void *data, auto *) { static_cast<WaylandIdleTime *>(data)->resumed(); }
    static constexpr ext_idle_notification_v1_listener notification{idled, resumed};
    static constexpr org_kde_kwin_idle_timeout_listener kdeTimeout{idled, resumed};
};

WaylandIdleTime::WaylandIdleTime(std::chrono::milliseconds threshold, const Clock &clock)
    : m_threshold(threshold), m_clock(clock) {}

std::unique_ptr<WaylandIdleTime> WaylandIdleTime::create(WaylandConnection &wayland,
                                                         std::chrono::milliseconds threshold, const Clock &clock) {
    wl_seat *seat = wayland.seat();
    if (!seat)
        return nullptr;
    const auto milliseconds = uint32_t(threshold.count());
    std::unique_ptr<WaylandIdleTime> idle(new WaylandIdleTime(threshold, clock));
    if ((idle->m_notifier = wayland.bind<ext_idle_notifier_v1>(&ext_idle_notifier_v1_interface, 1))) {
        idle->m_notification = ext_idle_notifier_v1_get_idle_notification(idle->m_notifier, milliseconds, seat);
        // The listener keeps the object's raw address, which stays valid when the unique_ptr is
        // moved to the caller.
        ext_idle_notification_v1_add_listener(idle->m_notification, &Listener::notification, idle.get());
    } else if ((idle->m_kdeIdle = wayland.bind<org_kde_kwin_idle>(&org_kde_kwin_idle_interface, 1))) {
        idle->m_kdeTimeout = org_kde_kwin_idle_get_idle_timeout(idle->m_kdeIdle, seat, milliseconds);
        org_kde_kwin_idle_timeout_add_listener(idle->m_kdeTimeout, &Listener::kdeTimeout, idle.get());
    } else {
        return nullptr;
    }
    // Sends the request now without waiting for an answer; until the first idled event the idle
    // time reads 0.
    wayland.flush();
    return idle;
}

WaylandIdleTime::~WaylandIdleTime() {
    // The notification goes before the notifier that made it, and likewise the timeout before its
    // manager. Pointers of the protocol not in use are null and skipped.
    if (m_notification)
        ext_idle_notification_v1_destroy(m_notification);
    if (m_notifier)
        ext_idle_notifier_v1_destroy(m_notifier);
    if (m_kdeTimeout)
        org_kde_kwin_idle_timeout_release(m_kdeTimeout);
    if (m_kdeIdle)
        org_kde_kwin_idle_destroy(m_kdeIdle);
}

double WaylandIdleTime::idleSeconds() const {
    if (!m_idleSince)
        return 0;
    // With a threshold of 1000 ms and an idled event 4.5 s ago, this gives 1 + 4.5 = 5.5 seconds.
    return std::chrono::duration<double>(m_threshold + (m_clock.now() - *m_idleSince)).count();
}

// The compositor counts the threshold from the last input; it ended that long before this event.
void WaylandIdleTime::idled() { m_idleSince = m_clock.now(); }

void WaylandIdleTime::resumed() { m_idleSince.reset(); }

} // namespace halvorane
