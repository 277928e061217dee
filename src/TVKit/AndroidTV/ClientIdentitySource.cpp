/*
 * Runs `obtainClientIdentity` on the global thread pool and hands its outcome to the callers
 * waiting in `connectionIdentity`. `startAttempt` launches the work, `settle` takes the result
 * back on the application's thread, and `attempts` holds the state they share. Only a failure is
 * kept: after a success the next call runs a new attempt.
 */
#include "TVKit/AndroidTV/ClientIdentitySource.h"

#include "CoreKit/OneShot.h"
#include "Platform/Keychain.h"
#include "Platform/KeychainChanges.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QThreadPool>
#include <memory>
#include <optional>

namespace halvorane {

namespace {

// Touched on the main thread only; the worker hands its outcome back through the event loop.
struct Attempts {
    std::shared_ptr<OneShot<ClientIdentity>> running;
    std::exception_ptr failure; // the last attempt's, kept while the keychain stays as it was
    Keychain *failedWith = nullptr;
    // Counts keychain changes, so that `settle` can tell whether one came between an attempt's
    // start and its end.
    quint64 changes = 0;
};

Attempts &attempts() {
    static Attempts kept;
    // A static initializer, so the signal is connected once, however often `attempts` is called.
    static const bool watched = [] {
        KeychainChanges &changes = KeychainChanges::shared();
        QObject::connect(&changes, &KeychainChanges::changed, &changes, [] {
            ++kept.changes;
            kept.failure = nullptr;
        });
        return true;
    }();
    Q_UNUSED(watched);
    return kept;
}

// Ends the attempt; a failure is kept unless the keychain changed while it ran.
void settle(const std::shared_ptr<OneShot<ClientIdentity>> &attempt, const std::optional<ClientIdentity> &identity,
            std::exception_ptr failure, quint64 changes, Keychain *keychain) {
    Attempts &kept = attempts();
    // Cleared before the outcome goes out, so that a caller asking again cannot join an ended
    // attempt.
    if (kept.running == attempt)
        kept.running.reset();
    if (!failure) {
        attempt->succeed(*identity);
        return;
    }
    // An attempt begun at count 4 that ends at count 5 may have failed on a state that is gone:
    // those waiting get the failure, but the next call tries again.
    if (kept.changes == changes) {
        kept.failure = failure;
        kept.failedWith = keychain;
    }
    attempt->fail(failure);
}

std::shared_ptr<OneShot<ClientIdentity>> startAttempt() {
    auto attempt = std::make_shared<OneShot<ClientIdentity>>();
    const quint64 changes = attempts().changes;
    Keychain *keychain = &Keychain::shared();
    QThreadPool::globalInstance()->start([attempt, changes, keychain] {
        std::optional<ClientIdentity> identity;
        std::exception_ptr failure;
        try {
            identity = obtainClientIdentity();
        } catch (...) {
            failure = std::current_exception();
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [attempt, identity, failure, changes, keychain] { settle(attempt, identity, failure, changes, keychain); },
            Qt::QueuedConnection);
    });
    return attempt;
}

} // namespace

QCoro::Task<ClientIdentity> connectionIdentity() {
    Attempts &kept = attempts();
    if (kept.failure && kept.failedWith == &Keychain::shared())
        std::rethrow_exception(kept.failure);
    if (!kept.running)
        kept.running = startAttempt();
    // Taken before suspending, since `settle` clears `running` while this waits.
    const QFuture<ClientIdentity> attempt = kept.running->future();
    co_return co_await attempt;
}

} // namespace halvorane
