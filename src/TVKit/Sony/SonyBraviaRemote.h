#pragma once
// The remote-key driver of a Sony BRAVIA TV: keys as IRCC codes (the built-in codes with the TV's
// own list laid over them), app launches, text and the next HDMI input over JSON-RPC, with the
// pre-shared key read anew for every key. An IRCC code after more than 600 s of quiet is preceded
// by an empty one, which wakes the TV's IRCC service.

#include "Platform/Clock.h"
#include "TVKit/Sony/SonyBravia.h"
#include "TVKit/TVRemoteControl.h"

#include <QMap>
#include <QObject>
#include <chrono>
#include <optional>

namespace halvorane {

class SonyBraviaRemote : public QObject, public TVRemoteControl {
public:
    using Codes = QMap<QString, QString>; // IRCC code name to code

    // How long the IRCC service stays awake after a code.
    static constexpr std::chrono::seconds irccQuiet{600};

    SonyBraviaRemote(QString host, QString tvID, SonyBravia::Link link, std::optional<Codes> codes,
                     const Clock &clock = Clock::continuous());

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

    QCoro::Task<> sendKey(TVRemoteKey key);
    QCoro::Task<> launchApp(TVApp app, QString psk);
    QCoro::Task<> nextInput(QString psk);
    QCoro::Task<> sendIRCC(QString code, QString psk);

private:
    QString m_host;
    QString m_tvID;
    SonyBravia::Link m_link;
    std::optional<Codes> m_codes;
    std::optional<Clock::Instant> m_lastSent;
    const Clock &m_clock;
};

} // namespace halvorane
