#pragma once
// Idle time as the test sets it, or as a function the test gives (input that keeps moving).

#include "Platform/IdleTime.h"

#include <functional>

namespace halvorane::test {

class FakeIdleTime : public IdleTime {
public:
    double seconds = 0;
    std::function<double()> source;
    mutable int reads = 0;

    double idleSeconds() const override {
        ++reads;
        return source ? source() : seconds;
    }
};

} // namespace halvorane::test
