/*
 * Works out which protocol a host speaks, or confirms a known record there, by handing the work to
 * the family found in the registry. The overloads without probes pass the shared set to the full
 * ones. The last three functions are small synchronous helpers that check or change a record's udn
 * and host.
 */
#include "TVKit/TVIdentifier.h"

#include "TVKit/DriverProbes.h"
#include "TVKit/NetworkLog.h"
#include "TVKit/TVDrivers.h"
#include "TVKit/TVError.h"

#include <exception>

namespace halvorane::TVIdentifier {

QCoro::Task<Result> identifyTV(TVDriverKind kind, QString host, std::optional<QString> bonjourName,
                               DriverProbes *probes) {
    return TVDrivers::of(kind).identify(std::move(host), std::move(bonjourName), probes);
}

QCoro::Task<Result> identifyTV(TVDriverKind kind, QString host, std::optional<QString> bonjourName) {
    co_return co_await identifyTV(kind, std::move(host), std::move(bonjourName), &DriverProbes::shared());
}

// Tries the kinds one after another. A NeedsPairing result counts as an answer and ends the search
// just as a full record does, while an exception not derived from Error leaves at once.
QCoro::Task<Result> identifyAnyTV(QString host, std::optional<QString> bonjourName, DriverProbes *probes) {
    std::exception_ptr first;
    for (TVDriverKind kind : TVDrivers::identificationOrder()) {
        try {
            // Awaited inside the try, so that a failure while the task runs reaches the catch
            // below; host and bonjourName are copied because the next kind may need them.
            co_return co_await identifyTV(kind, host, bonjourName, probes);
        } catch (const Error &error) {
            networkLog().info(QStringLiteral("Driver ") + TVDriverKindInfo::rawValue(kind) +
                              QStringLiteral(" didn't match ") + host + QStringLiteral(": ") + error.message());
            // Kept as an exception_ptr, so the rethrow preserves the error's actual type.
            if (!first)
                first = std::current_exception();
        }
    }
    std::rethrow_exception(first);
}

QCoro::Task<Result> identifyAnyTV(QString host, std::optional<QString> bonjourName) {
    co_return co_await identifyAnyTV(std::move(host), std::move(bonjourName), &DriverProbes::shared());
}

QCoro::Task<TVIdentity> confirmTV(TVIdentity identity, QString host, DriverProbes *probes) {
    const TVDriver &driver = TVDrivers::of(identity.driver);
    return driver.confirm(std::move(identity), std::move(host), probes);
}

QCoro::Task<TVIdentity> confirmTV(TVIdentity identity, QString host) {
    co_return co_await confirmTV(std::move(identity), std::move(host), &DriverProbes::shared());
}

void requireSameTV(const QString &found, const QString &udn) {
    if (found != udn)
        raise(TVError::differentDevice, found);
}

TVIdentity movedTo(TVIdentity identity, const QString &host) {
    identity.host = host;
    return identity;
}

std::optional<QString> movedHost(const QString &found, const QString &stored) {
    if (found == stored)
        return std::nullopt;
    return found;
}

} // namespace halvorane::TVIdentifier
