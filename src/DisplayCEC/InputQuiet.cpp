/*
 * Polls the idle time until the input has been still long enough or the wait has run out, and logs
 * which of the two happened. Clock, idle source and pause are handed in, so the loop works with
 * whatever time they supply.
 */
#include "DisplayCEC/InputQuiet.h"

#include "CoreKit/PreciseTimer.h"
#include "DisplayCEC/DisplayLog.h"

#include <QLocale>

namespace halvorane {

namespace {

QCoro::Task<> timerPause(std::chrono::nanoseconds duration) {
    // Rounded up to whole milliseconds so the pause is not cut short: 1.5 ms becomes 2 ms.
    co_await PreciseTimer::sleepFor(std::chrono::ceil<std::chrono::milliseconds>(duration));
}

} // namespace

InputQuiet::InputQuiet(const IdleTime &idle, const Clock &clock, Pause pause)
    : m_idle(idle), m_clock(clock), m_pause(pause ? std::move(pause) : Pause(timerPause)) {}

double InputQuiet::idleSeconds() const { return m_idle.idleSeconds(); }

QCoro::Task<bool> InputQuiet::waitUntilQuiet(double quietSeconds, double maxWaitSeconds) const {
    // What the polls use is copied first: this value may go with its owner while a pause runs.
    const IdleTime &idleTime = m_idle;
    const Clock &clock = m_clock;
    const Pause pause = m_pause;
    const Clock::Instant start = clock.now();
    for (;;) {
        const double idle = idleTime.idleSeconds();
        const double waited = std::chrono::duration<double>(clock.now() - start).count();
        // Tested before the time limit, so input that is quiet at the last reading still counts,
        // and a limit of 0 allows one reading without a pause.
        if (idle >= quietSeconds) {
            const QLocale locale;
            displayLog().info(QString::fromLatin1("Input quiet: idle=%1 s after waiting %2 s")
                                  .arg(locale.toString(idle, 'f', 2), locale.toString(waited, 'f', 2)));
            co_return true;
        }
        if (waited >= maxWaitSeconds) {
            displayLog().info(QString::fromLatin1("Input didn't stop within %1 s (idle=%2 s)")
                                  .arg(shortestText(maxWaitSeconds), shortestText(idle)));
            co_return false;
        }
        // The limit is checked only between pauses: 0.25 s with polls of 100 ms ends at about 0.3
        // s.
        co_await pause(pollInterval);
    }
}

QString InputQuiet::shortestText(double value) {
    // 10 gives "10" and becomes "10.0"; 1e+20 has an exponent and stays as it is, as do infinity
    // and NaN.
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (std::isfinite(value) && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QString::fromLatin1(".0");
    return text;
}

} // namespace halvorane
