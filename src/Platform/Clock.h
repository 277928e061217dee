#pragma once
// Time that keeps counting while the computer sleeps (CLOCK_BOOTTIME), behind an interface so that
// code measuring durations and instants can be given a manual clock in tests.

#include <chrono>

namespace halvorane {

class Clock {
public:
    using Instant = std::chrono::nanoseconds; // since an arbitrary fixed origin

    virtual ~Clock() = default;
    virtual Instant now() const = 0;

    // The process-wide continuous clock.
    static const Clock &continuous();
};

class ContinuousClock : public Clock {
public:
    Instant now() const override;
};

} // namespace halvorane
