#pragma once
// The pairing of an LG webOS TV: the TV asks the user to allow this computer, and its answer ends
// the pairing without a call.

#include "TVKit/TVPairingFlow.h"

#include <functional>

namespace halvorane {

class LGWebOSSession;

class LGWebOSApprovalPairing final : public TVPairingFlow {
public:
    using MakeSession = std::function<std::shared_ptr<LGWebOSSession>(const QString &host)>;

    static const TVPairingKind kind;

    // The sessions it opens: the driver's own unless a test hands in others.
    explicit LGWebOSApprovalPairing(MakeSession makeSession = {}) : m_makeSession(std::move(makeSession)) {}

    Method method() const override { return Method::acceptOnTV; }
    QCoro::Task<> start(TVStore *store, QString host, std::optional<QString> bonjourName,
                        std::optional<QString> remoteName) override;
    // Nothing to type: the TV's answer ends the pairing.
    QCoro::Task<std::optional<QString>> submit(TVStore *, QString) override { co_return std::nullopt; }
    void cancel() override;

private:
    std::shared_ptr<LGWebOSSession> makeSession(const QString &host) const;
    // Waits for the user's answer on the TV; chooses the TV, or sets the problem, while this is
    // still the pairing under way.
    QCoro::Task<> awaitLGApproval(QPointer<TVStore> store, TVStore::PendingPairing pending);

    MakeSession m_makeSession;
    std::shared_ptr<LGWebOSSession> m_session;
};

} // namespace halvorane
