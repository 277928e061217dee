#pragma once
// The remote keys of a Sony BRAVIA TV as IRCC codes: the built-in codes with the TV's own list laid
// over them. Sending belongs to the Sony driver; until it is built `sendRemoteKey` fails with
// `TVError::unsupported`.

#include "Platform/Clock.h"
#include "TVKit/Sony/SonyBravia.h"
#include "TVKit/TVRemoteControl.h"

#include <QMap>
#include <optional>

namespace halvorane {

class SonyBraviaRemote : public TVRemoteControl {
public:
    using Codes = QMap<QString, QString>; // IRCC code name to code

    SonyBraviaRemote(QString host, QString tvID, SonyBravia::Link link, std::optional<Codes> codes);

    // The nine built-in name-to-code pairs.
    static const Codes &builtInIRCCCodes();
    // The candidate code names of a key, in the order they are tried.
    static QStringList irccNames(const TVRemoteKey &key);
    // The first candidate name found in the built-in codes with the TV's codes laid over them.
    static std::optional<QString> irccCode(const TVRemoteKey &key, const std::optional<Codes> &tvCodes);

    const SonyBravia::Link &link() const { return m_link; }
    const std::optional<Codes> &codes() const { return m_codes; }
    const std::optional<Clock::Instant> &lastSent() const { return m_lastSent; }

    QString host() const override { return m_host; }
    QString tvID() const override { return m_tvID; }
    QCoro::Task<bool> sendRemoteKey(TVRemoteKey key) override;
    void closeRemote() override {}

private:
    QString m_host;
    QString m_tvID;
    SonyBravia::Link m_link;
    std::optional<Codes> m_codes;
    std::optional<Clock::Instant> m_lastSent;
};

} // namespace halvorane
