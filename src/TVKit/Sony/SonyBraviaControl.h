#pragma once
// The volume and mute of a Sony BRAVIA TV over JSON-RPC ("audio" service) with its pre-shared key
// (empty when none is stored). A plain value: every read and write is a request of its own.

#include "TVKit/Sony/SonyBravia.h"
#include "TVKit/VolumeControl.h"

namespace halvorane {

class SonyBraviaControl : public VolumeControl {
public:
    SonyBraviaControl(SonyBravia::Link link, QString key);

    const SonyBravia::Link &link() const { return m_link; }
    const QString &key() const { return m_key; }

    QCoro::Task<qint64> readVolume() override;
    QCoro::Task<> writeVolume(qint64 volume) override;
    QCoro::Task<bool> readMute() override;
    QCoro::Task<> writeMute(bool muted) override;

private:
    SonyBravia::Link m_link;
    QString m_key;
};

} // namespace halvorane
