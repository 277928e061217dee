#pragma once
// The remote keys of a Samsung TV over its remote-control WebSocket (port 8002); its pairing record
// lives in the keychain under "samsung:" + the udn. The socket belongs to the Samsung driver; until
// it is built `sendRemoteKey` fails with `TVError::unsupported`.

#include "TVKit/TVRemoteControl.h"

namespace halvorane {

class SamsungRemote : public TVRemoteControl {
public:
    SamsungRemote(QString host, QString tvID);

    // The keychain account of the pairing record.
    QString keyAccount() const { return QStringLiteral("samsung:") + m_tvID; }

    QString host() const override { return m_host; }
    QString tvID() const override { return m_tvID; }
    QCoro::Task<bool> sendRemoteKey(TVRemoteKey key) override;
    void closeRemote() override {}

private:
    QString m_host;
    QString m_tvID;
};

} // namespace halvorane
