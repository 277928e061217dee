#pragma once
// The volume and mute of a Sony BRAVIA TV over JSON-RPC ("audio" service) with its pre-shared key
// (empty when none is stored). A plain value: every read and write is a request of its own. Made
// with the failure of the key's lookup in place of the key, every request fails with that error.

#include "TVKit/Sony/SonyBravia.h"
#include "TVKit/VolumeControl.h"

#include <exception>

namespace halvorane {

class SonyBraviaControl : public VolumeControl {
public:
    SonyBraviaControl(SonyBravia::Link link, QString key);
    SonyBraviaControl(SonyBravia::Link link, std::exception_ptr keyFailure);

    const SonyBravia::Link &link() const { return m_link; }
    const QString &key() const { return m_key; }

    QCoro::Task<qint64> readVolume() override;
    QCoro::Task<> writeVolume(qint64 volume) override;
    QCoro::Task<bool> readMute() override;
    QCoro::Task<> writeMute(bool muted) override;

private:
    const QString &requiredKey() const;

    SonyBravia::Link m_link;
    QString m_key;
    std::exception_ptr m_keyFailure;
};

} // namespace halvorane
