#pragma once
// Idle time from the compositor's idle protocol: ext-idle-notify-v1 where the compositor has it,
// else KDE's org_kde_kwin_idle (sway 1.7, KWin). Both only tell "idle for `threshold`" and "input
// again", so the seconds are derived: below the threshold they read 0, from then on the threshold
// plus the time since the compositor said so. The granularity is the threshold (1 s), which the
// program's own limits (1 s of quiet input) sit on. The events arrive as Qt reads its connection.

#include "Platform/Clock.h"
#include "Platform/IdleTime.h"

#include <chrono>
#include <memory>
#include <optional>

struct ext_idle_notification_v1;
struct ext_idle_notifier_v1;
struct org_kde_kwin_idle;
struct org_kde_kwin_idle_timeout;

namespace halvorane {

class WaylandIdleTime : public IdleTime {
public:
    static constexpr std::chrono::milliseconds defaultThreshold{1000};

    // Null when the compositor has neither protocol or no seat.
    static std::unique_ptr<WaylandIdleTime> create(WaylandConnection &wayland,
                                                   std::chrono::milliseconds threshold = defaultThreshold,
                                                   const Clock &clock = Clock::continuous());
    ~WaylandIdleTime() override;
    WaylandIdleTime(const WaylandIdleTime &) = delete;
    WaylandIdleTime &operator=(const WaylandIdleTime &) = delete;

    double idleSeconds() const override;

private:
    struct Listener;

    WaylandIdleTime(std::chrono::milliseconds threshold, const Clock &clock);
    void idled();
    void resumed();

    std::chrono::milliseconds m_threshold;
    const Clock &m_clock;
    // When the compositor said the seat went idle; absent while there is input.
    std::optional<Clock::Instant> m_idleSince;
    ext_idle_notifier_v1 *m_notifier = nullptr;
    ext_idle_notification_v1 *m_notification = nullptr;
    org_kde_kwin_idle *m_kdeIdle = nullptr;
    org_kde_kwin_idle_timeout *m_kdeTimeout = nullptr;
};

} // namespace halvorane
