#pragma once
// The pairing of a Sony BRAVIA TV with IP control: the user types the pre-shared key set on the
// TV. Nothing is opened until the key comes; a TV that also runs the Android TV Remote service may
// be paired through it instead.

#include "TVKit/TVPairingFlow.h"

namespace halvorane {

class SonyKeyPairing final : public TVPairingFlow {
public:
    static const TVPairingKind kind;

    Method method() const override { return Method::key; }
    QCoro::Task<> start(TVStore *store, QString host, std::optional<QString> bonjourName,
                        std::optional<QString> remoteName) override;
    // Checks the key against the TV and chooses it.
    QCoro::Task<std::optional<QString>> submit(TVStore *store, QString key) override;
};

} // namespace halvorane
