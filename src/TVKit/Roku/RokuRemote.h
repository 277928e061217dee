#pragma once
// The Roku External Control Protocol driver (HTTP, port 8060): volume keys and remote keys. It
// keeps no connection. The key presses belong to the Roku driver; until it is built every
// operation that needs the TV fails with `TVError::unsupported`.

#include "TVKit/TVRemoteControl.h"
#include "TVKit/VolumeKeyControl.h"

#include <optional>

namespace halvorane {

// The ECP key name of a plain remote key; none for keys a Roku lacks.
std::optional<QString> rokuKeyName(const TVRemoteKey &key);

class RokuRemote : public VolumeKeyControl, public TVRemoteControl {
public:
    RokuRemote(QString host, QString tvID, QString typed = {});

    const QString &typed() const { return m_typed; }

    QString host() const override { return m_host; }
    QString tvID() const override { return m_tvID; }
    QCoro::Task<bool> sendRemoteKey(TVRemoteKey key) override;
    void closeRemote() override {}

    QCoro::Task<KeyVolumeState> keyVolumeState() override;
    QCoro::Task<> stepVolume(bool up) override;
    QCoro::Task<> toggleMute() override;
    // A Roku never reports its volume.
    void observeVolumeReports(ReportHandler) override {}
    QCoro::Task<> disconnect() override { co_return; }

private:
    QString m_host;
    QString m_tvID;
    QString m_typed;
};

} // namespace halvorane
