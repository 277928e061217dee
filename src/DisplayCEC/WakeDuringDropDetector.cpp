/*
 * Remembers the latest wake and the latest removal and compares them when either arrives, in
 * whichever order they come.
 */
#include "DisplayCEC/WakeDuringDropDetector.h"

namespace halvorane {

namespace {

bool withinWindow(Clock::Instant a, Clock::Instant b) {
    // The smaller is taken from the larger, so the order does not matter; a gap of exactly 3 s
    // still counts.
    const Clock::Instant apart = a > b ? a - b : b - a;
    return apart <= WakeDuringDropDetector::window;
}

} // namespace

bool WakeDuringDropDetector::noteWake(Clock::Instant instant) {
    lastWake = instant;
    isReported = false;
    if (!lastRemoval || !withinWindow(instant, *lastRemoval))
        return false;
    isReported = true;
    return true;
}

bool WakeDuringDropDetector::noteRemoval(Clock::Instant instant) {
    lastRemoval = instant;
    return check();
}

bool WakeDuringDropDetector::check() {
    // A second removal near the same wake finds isReported set and answers false.
    if (isReported || !lastWake || !lastRemoval || !withinWindow(*lastWake, *lastRemoval))
        return false;
    isReported = true;
    return true;
}

} // namespace halvorane
