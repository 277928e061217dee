#include "TVKit/AndroidTV/AndroidTVPairing.h"

#include "TVKit/AndroidTV/AndroidTVError.h"
#include "TVKit/NetworkLog.h"
#include "TVKit/TVError.h"

#include <QCoroSignal>
#include <QPointer>

namespace halvorane {

AndroidTVPairing::AndroidTVPairing(QString host, QObject *parent) : QObject(parent), m_host(std::move(host)) {}

QCoro::Task<> AndroidTVPairing::start(QString) {
    raise(TVError::unsupported);
    co_return;
}

QCoro::Task<QString> AndroidTVPairing::finish(QString) {
    raise(TVError::unsupported);
    co_return {};
}

QCoro::Task<std::optional<QString>> AndroidTVPairing::waitUntilClosedByTV() {
    QPointer<AndroidTVPairing> self(this);
    if (!m_endReason)
        co_await qCoro(this, &AndroidTVPairing::ended);
    if (!self || m_isFinishedByUs)
        co_return std::nullopt;
    // A copy: QCoro moves from a non-const lvalue given to co_return.
    co_return std::optional<QString>(m_endReason);
}

QCoro::Task<> AndroidTVPairing::end(Error) {
    if (m_endReason)
        co_return;
    m_endReason = errorMessage(m_isFinishedByUs ? AndroidTVError::noResponse : AndroidTVError::pairingClosed);
    if (!m_isFinishedByUs)
        networkLog().info(QStringLiteral("Android TV pairing: ended (") + *m_endReason + QStringLiteral(")"));
    emit ended();
}

} // namespace halvorane
