#include "TVKit/Sony/SonyBraviaRemote.h"

#include "TVKit/TVError.h"

#include <array>

namespace halvorane {

namespace {

// By plain-key index: the candidate names, "|"-separated.
constexpr std::array<const char *, TVRemoteKey::plainKeyCount> plainKeyNames{
    "",
    "Up",
    "Down",
    "Left",
    "Right",
    "Confirm|DpadCenter",
    "Return|Back",
    "Home",
    "ChannelUp",
    "ChannelDown",
    "Red",
    "Green",
    "Yellow",
    "Blue",
    "Play",
    "Pause",
    "Rewind",
    "Forward",
    "Display",
    "GGuide|EPG|Guide",
    "Options",
    "",
};

} // namespace

SonyBraviaRemote::SonyBraviaRemote(QString host, QString tvID, SonyBravia::Link link, std::optional<Codes> codes)
    : m_host(std::move(host)), m_tvID(std::move(tvID)), m_link(std::move(link)), m_codes(std::move(codes)) {}

const SonyBraviaRemote::Codes &SonyBraviaRemote::builtInIRCCCodes() {
    static const Codes codes{
        {QStringLiteral("Up"), QStringLiteral("AAAAAQAAAAEAAAB0Aw==")},
        {QStringLiteral("Down"), QStringLiteral("AAAAAQAAAAEAAAB1Aw==")},
        {QStringLiteral("Left"), QStringLiteral("AAAAAQAAAAEAAAA0Aw==")},
        {QStringLiteral("Right"), QStringLiteral("AAAAAQAAAAEAAAAzAw==")},
        {QStringLiteral("Confirm"), QStringLiteral("AAAAAQAAAAEAAABlAw==")},
        {QStringLiteral("Back"), QStringLiteral("AAAAAgAAAJcAAAAjAw==")},
        {QStringLiteral("Home"), QStringLiteral("AAAAAQAAAAEAAABgAw==")},
        {QStringLiteral("Options"), QStringLiteral("AAAAAgAAAJcAAAA2Aw==")},
        {QStringLiteral("Display"), QStringLiteral("AAAAAQAAAAEAAAA6Aw==")},
    };
    return codes;
}

QStringList SonyBraviaRemote::irccNames(const TVRemoteKey &key) {
    if (const auto digit = key.digitValue())
        return {QStringLiteral("Num") + QString::number(*digit)};
    if (const auto plain = key.plainKey())
        return QString::fromLatin1(plainKeyNames[static_cast<size_t>(*plain)]).split(u'|', Qt::SkipEmptyParts);
    return {};
}

std::optional<QString> SonyBraviaRemote::irccCode(const TVRemoteKey &key, const std::optional<Codes> &tvCodes) {
    Codes combined = builtInIRCCCodes();
    if (tvCodes)
        combined.insert(*tvCodes);
    for (const QString &name : irccNames(key)) {
        const auto found = combined.constFind(name);
        if (found != combined.cend())
            return *found;
    }
    return std::nullopt;
}

QCoro::Task<bool> SonyBraviaRemote::sendRemoteKey(TVRemoteKey) {
    raise(TVError::unsupported);
    co_return false;
}

} // namespace halvorane
