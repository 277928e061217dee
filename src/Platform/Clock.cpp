/*
 * Reads CLOCK_BOOTTIME as one nanosecond count: 2 seconds and 5 nanoseconds give 2,000,000,005.
 * The shared clock holds no state.
 */
#include "Platform/Clock.h"

#include <ctime>

namespace halvorane {

Clock::Instant ContinuousClock::now() const {
    timespec spec{};
    clock_gettime(CLOCK_BOOTTIME, &spec);
    return std::chrono::seconds(spec.tv_sec) + std::chrono::nanoseconds(spec.tv_nsec);
}

const Clock &Clock::continuous() {
    static const ContinuousClock clock;
    return clock;
}

} // namespace halvorane
