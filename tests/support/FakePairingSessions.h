#pragma once
// Pairing sessions with scripted answers, for the store's choosing and pairing: an Android TV code
// pairing and an LG approval that wait until the test answers for the TV, and the store's pairing
// flows that open them.

#include "Platform/Error.h"
#include "TVKit/AndroidTV/AndroidTVCodePairing.h"
#include "TVKit/AndroidTV/AndroidTVPairing.h"
#include "TVKit/LGWebOS/LGWebOSApprovalPairing.h"
#include "TVKit/LGWebOS/LGWebOSSession.h"
#include "TVKit/TVStore.h"

#include <QObject>
#include <memory>
#include <optional>

namespace halvorane::test {

class FakeAndroidTVPairing : public AndroidTVPairing {
    Q_OBJECT
public:
    using AndroidTVPairing::AndroidTVPairing;

    std::shared_ptr<Error> startFailure;
    QString rightCode = QStringLiteral("1A2B3C");
    QString fingerprint = QStringLiteral("sha256:feed");
    std::shared_ptr<Error> finishFailure; // any code fails with it
    QStringList codes;

    QCoro::Task<> start(QString clientName) override;
    QCoro::Task<QString> finish(QString code) override;
    // The TV ends the pairing link.
    void closeByTV();
};

class FakeLGSession : public LGWebOSSession {
    Q_OBJECT
public:
    explicit FakeLGSession(const QString &host) : LGWebOSSession(host, std::nullopt, std::nullopt) {}

    std::shared_ptr<Error> connectFailure;
    int closes = 0;

    QCoro::Task<> connect(std::optional<QString> clientKey, bool mayPrompt) override;
    QCoro::Task<Pairing> awaitPairing() override;
    void close() override { ++closes; }

    bool isAwaited() const { return m_awaited; }
    // The user's answer on the TV.
    void allow(Pairing pairing);
    void refuse(std::shared_ptr<Error> error);

signals:
    void answered();

private:
    bool m_awaited = false;
    std::optional<Pairing> m_pairing;
    std::shared_ptr<Error> m_refusal;
};

// The store's pairing flows, opening the given sessions (an empty factory: the driver's own).
TVStore::MakePairingFlow pairingFlows(AndroidTVCodePairing::MakeSession makeAndroidTVPairing,
                                      LGWebOSApprovalPairing::MakeSession makeLGSession);

} // namespace halvorane::test
