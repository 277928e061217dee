#pragma once
// How long the user has not touched mouse or keyboard, and the wait until the input has been
// still for a while (the screens can only be put to sleep while it is). Logs on channel "display".

#include "Platform/Clock.h"
#include "Platform/IdleTime.h"

#include <chrono>
#include <functional>
#include <qcorotask.h>

namespace halvorane {

class InputQuiet {
public:
    // Suspends the caller for a duration of the continuous clock.
    using Pause = std::function<QCoro::Task<>(std::chrono::nanoseconds)>;

    static constexpr std::chrono::milliseconds pollInterval{100};

    explicit InputQuiet(const IdleTime &idle = IdleTime::system(), const Clock &clock = Clock::continuous(),
                        Pause pause = {});

    double idleSeconds() const;
    // True when the input was quiet for at least `quietSeconds`, false when `maxWaitSeconds` passed first.
    QCoro::Task<bool> waitUntilQuiet(double quietSeconds, double maxWaitSeconds) const;

    // 10.0, 0.53: the shortest text that reads back as the value, with at least one fraction digit.
    static QString shortestText(double value);

private:
    const IdleTime &m_idle;
    const Clock &m_clock;
    Pause m_pause;
};

} // namespace halvorane
