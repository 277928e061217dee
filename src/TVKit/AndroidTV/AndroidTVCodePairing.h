#pragma once
// The code pairing of an Android TV Remote service: the TV shows a code, the user types it. It
// pairs an Android TV, and the keyboard remote added to a TV of another family.

#include "TVKit/TVPairingFlow.h"

#include <functional>

namespace halvorane {

class AndroidTVPairing;

class AndroidTVCodePairing final : public TVPairingFlow {
public:
    using MakeSession = std::function<std::shared_ptr<AndroidTVPairing>(const QString &host)>;

    static const TVPairingKind kind;

    // The sessions it opens: the driver's own unless a test hands in others.
    explicit AndroidTVCodePairing(MakeSession makeSession = {}) : m_makeSession(std::move(makeSession)) {}

    Method method() const override { return Method::code; }
    QCoro::Task<> start(TVStore *store, QString host, std::optional<QString> bonjourName,
                        std::optional<QString> remoteName) override;
    QCoro::Task<std::optional<QString>> submit(TVStore *store, QString code) override;
    void cancel() override;

private:
    std::shared_ptr<AndroidTVPairing> makeSession(const QString &host) const;
    // Ends the pairing when the TV closes it first, with the TV's reason as the problem.
    QCoro::Task<> watchPairingEnd(QPointer<TVStore> store);
    // Takes the model and vendor the TV reported to the chosen TV's remote into its record.
    static void adoptRemoteDeviceInfo(TVStore &store);

    MakeSession m_makeSession;
    std::shared_ptr<AndroidTVPairing> m_session;
};

} // namespace halvorane
