#pragma once
// Pauses that the test ends: each waiting pause resumes when the test calls `release`; and a pause
// that moves a manual clock on by its duration and returns at once.

#include "support/ManualClock.h"

#include <QList>
#include <QObject>
#include <chrono>
#include <functional>
#include <qcorosignal.h>
#include <qcorotask.h>

namespace halvorane::test {

class ManualPause : public QObject {
    Q_OBJECT
public:
    using Function = std::function<QCoro::Task<>(std::chrono::nanoseconds)>;

    QList<std::chrono::nanoseconds> requested;
    int waiting = 0;

    Function function() {
        return [this](std::chrono::nanoseconds duration) -> QCoro::Task<> {
            requested.append(duration);
            ++waiting;
            ManualPause *self = this;
            co_await qCoro(self, &ManualPause::released);
            --self->waiting;
        };
    }
    // Resumes every pause waiting now.
    void release() { emit released(); }

    static Function advancing(ManualClock &clock) {
        return [&clock](std::chrono::nanoseconds duration) -> QCoro::Task<> {
            clock.advance(duration);
            co_return;
        };
    }

signals:
    void released();
};

} // namespace halvorane::test
