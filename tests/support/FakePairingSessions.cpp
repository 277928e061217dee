/*
 * Replays outcomes the test has set as coroutine results: a stored failure is thrown, otherwise
 * the call returns. The LG session suspends in awaitPairing until allow or refuse stores an answer
 * and emits the signal that wakes it. The factory at the end wraps such sessions in the code and
 * approval flows.
 */
#include "support/FakePairingSessions.h"

#include "TVKit/AndroidTV/AndroidTVError.h"
#include "TVKit/TVDrivers.h"

#include <QCoroSignal>

namespace halvorane::test {

QCoro::Task<> FakeAndroidTVPairing::start(QString) {
    if (startFailure)
        throw *startFailure;
    co_return;
}

QCoro::Task<QString> FakeAndroidTVPairing::finish(QString code) {
    // Recorded before any check, so failed attempts are listed too; finishFailure then wins even
    // over the right code.
    codes.append(code);
    if (finishFailure)
        throw *finishFailure;
    if (code != rightCode)
        raise(AndroidTVError::wrongCode);
    const QString answer = fingerprint; // g++ 12 moves a member named in co_return
    co_return answer;
}

void FakeAndroidTVPairing::closeByTV() {
    end(std::make_exception_ptr(TypedError<AndroidTVError>(AndroidTVError::pairingClosed)));
}

QCoro::Task<> FakeLGSession::connect(std::optional<QString>, bool) {
    if (connectFailure)
        throw *connectFailure;
    co_return;
}

QCoro::Task<LGWebOSSession::Pairing> FakeLGSession::awaitPairing() {
    m_awaited = true;
    // An answer given before this call is used at once, since waiting then would miss a signal
    // already emitted.
    if (!m_pairing && !m_refusal)
        co_await qCoro(this, &FakeLGSession::answered);
    if (m_refusal)
        throw *m_refusal;
    const Pairing answer = *m_pairing;
    co_return answer;
}

void FakeLGSession::allow(Pairing pairing) {
    m_pairing = std::move(pairing);
    emit answered();
}

void FakeLGSession::refuse(std::shared_ptr<Error> error) {
    m_refusal = std::move(error);
    emit answered();
}

TVStore::MakePairingFlow pairingFlows(AndroidTVCodePairing::MakeSession makeAndroidTVPairing,
                                      LGWebOSApprovalPairing::MakeSession makeLGSession) {
    using Method = TVStore::PendingPairing::Method;
    return [makeAndroidTVPairing, makeLGSession](Method method) -> std::shared_ptr<TVPairingFlow> {
        switch (method) {
        case Method::code: return std::make_shared<AndroidTVCodePairing>(makeAndroidTVPairing);
        case Method::acceptOnTV: return std::make_shared<LGWebOSApprovalPairing>(makeLGSession);
        // Neither session factory serves this method, so it drops to the driver's own flow below.
        case Method::key: break;
        }
        return TVDrivers::pairingKind(method).makeFlow();
    };
}

} // namespace halvorane::test
