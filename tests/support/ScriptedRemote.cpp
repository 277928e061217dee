/*
 * Plays a TV driver: a key is noted as tried, waits if held, then gets the scripted answer and is
 * noted as arrived.
 */
#include "support/ScriptedRemote.h"

#include "Platform/URLError.h"

#include <QCoroSignal>

namespace halvorane::test {

ScriptedRemote::ScriptedRemote(QString host, QString tvID, QStringList answeringHosts)
    : m_host(std::move(host)), m_tvID(std::move(tvID)), m_answering(std::move(answeringHosts)) {}

QCoro::Task<bool> ScriptedRemote::sendRemoteKey(TVRemoteKey key) {
    attempts.append(key);
    ++inFlight;
    if (holds)
        co_await qCoro(this, &ScriptedRemote::released);
    --inFlight;
    // A copy, so the script may replace `answer` while it runs.
    const Answer script = answer;
    // If the script throws, the key stays in `attempts` but never reaches `sent`, and `keyArrived`
    // is not emitted.
    const bool grantedAnew = script ? script(key) : false;
    sent.append(key);
    emit keyArrived();
    co_return grantedAnew;
}

QCoro::Task<KeyVolumeState> ScriptedRemote::keyVolumeState() {
    ++statusChecks;
    if (!m_answering.contains(m_host))
        raise(URLError::cannotConnectToHost);
    co_return KeyVolumeState{12, false, true};
}

} // namespace halvorane::test
