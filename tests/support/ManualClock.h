#pragma once
// A clock that only moves when the test moves it.

#include "Platform/Clock.h"

namespace halvorane::test {

class ManualClock : public Clock {
public:
    Instant now() const override { return m_now; }
    void advance(Instant by) { m_now += by; }
    void set(Instant to) { m_now = to; }

private:
    Instant m_now{std::chrono::hours(1)};
};

} // namespace halvorane::test
