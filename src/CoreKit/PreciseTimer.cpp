/*
 * Starts precise timers, for owners that keep one and for coroutines that pause.
 */
#include "CoreKit/PreciseTimer.h"

#include <QCoro/QCoroTimer>

namespace halvorane::PreciseTimer {

void start(QTimer &timer, std::chrono::milliseconds interval) {
    timer.setTimerType(Qt::PreciseTimer);
    timer.start(interval);
}

QCoro::Task<> sleepFor(std::chrono::milliseconds duration) {
    // Lives in the coroutine frame, so it survives the suspension.
    QTimer timer;
    timer.setSingleShot(true);
    start(timer, duration);
    co_await timer;
}

} // namespace halvorane::PreciseTimer
