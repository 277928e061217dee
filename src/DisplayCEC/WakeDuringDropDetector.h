#pragma once
// Tells when a display wake and a display removal (an HDMI drop) lie within 3 s of each other,
// once per wake. A plain value owned by the power actions; instants are of the continuous clock.

#include "Platform/Clock.h"

#include <chrono>
#include <optional>

namespace halvorane {

struct WakeDuringDropDetector {
    static constexpr std::chrono::seconds window{3};

    std::optional<Clock::Instant> lastWake;
    std::optional<Clock::Instant> lastRemoval;
    bool isReported = false;

    void reset() { *this = WakeDuringDropDetector(); }
    // Each answers true when a wake during a drop is to be reported now.
    bool noteWake(Clock::Instant instant);
    bool noteRemoval(Clock::Instant instant);
    bool check();
};

} // namespace halvorane
