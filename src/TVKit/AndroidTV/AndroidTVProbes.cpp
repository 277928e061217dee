/*
 * Tests whether the TV at a host still accepts this computer by opening a short-lived remote
 * session, and picks the Android TV set out of the general probes.
 */
#include "TVKit/AndroidTV/AndroidTVProbes.h"

#include "TVKit/AndroidTV/AndroidTVRemote.h"
#include "TVKit/ClientAppName.h"

namespace halvorane {

QCoro::Task<> AndroidTVProbes::confirmAndroidTVRemote(QString host, QString fingerprint) {
    const std::shared_ptr<AndroidTVRemote> remote =
        AndroidTVRemote::make(std::move(host), std::move(fingerprint), clientAppName(), false);
    // Returning normally is the yes; a refusal or timeout leaves as an exception, skipping the
    // disconnect.
    co_await remote->ensureReady();
    co_await remote->disconnect();
}

AndroidTVProbes &AndroidTVProbes::of(const DriverProbes *probes) {
    // The reference cast throws `std::bad_cast` if the set is of another type.
    return dynamic_cast<AndroidTVProbes &>(probes->of(TVDriverKind::androidTV));
}

} // namespace halvorane
