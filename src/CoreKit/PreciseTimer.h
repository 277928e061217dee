#pragma once
// The timers of protocol time-outs and pauses, which must not end before their stated time. Qt's
// timers are coarse unless told otherwise (a QTimer always, a single shot from 2 s on) and then
// fire up to 5 % early; QCoro's waits make such timers of their own. Every such time-out is made
// here instead.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <utility>

namespace halvorane::PreciseTimer {

// Calls `functor` once, `delay` from now, unless `context` is gone by then.
template <typename Functor>
void singleShot(std::chrono::milliseconds delay, const QObject *context, Functor &&functor) {
    QTimer::singleShot(delay, Qt::PreciseTimer, context, std::forward<Functor>(functor));
}

// Starts (or restarts) a timer its owner keeps, to fire `interval` from now.
void start(QTimer &timer, std::chrono::milliseconds interval);

// Resumes the caller `duration` from now.
QCoro::Task<> sleepFor(std::chrono::milliseconds duration);

} // namespace halvorane::PreciseTimer
