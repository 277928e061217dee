#include "TVKit/Roku/RokuRemote.h"

#include "TVKit/TVError.h"

#include <array>

namespace halvorane {

namespace {

// By plain-key index; null marks a key without a name.
constexpr std::array<const char *, TVRemoteKey::plainKeyCount> plainKeyNames{
    nullptr, "Up",    "Down",  "Left", "Right", "Select", "Back", "Home", "ChannelUp", "ChannelDown", nullptr,
    nullptr, nullptr, nullptr, "Play", "Play",  "Rev",    "Fwd",  "Info", nullptr,     nullptr,       nullptr,
};

} // namespace

std::optional<QString> rokuKeyName(const TVRemoteKey &key) {
    if (const auto plain = key.plainKey()) {
        if (const char *name = plainKeyNames[static_cast<size_t>(*plain)])
            return QString::fromLatin1(name);
    }
    return std::nullopt;
}

RokuRemote::RokuRemote(QString host, QString tvID, QString typed)
    : m_host(std::move(host)), m_tvID(std::move(tvID)), m_typed(std::move(typed)) {}

QCoro::Task<bool> RokuRemote::sendRemoteKey(TVRemoteKey) {
    raise(TVError::unsupported);
    co_return false;
}

QCoro::Task<KeyVolumeState> RokuRemote::keyVolumeState() {
    raise(TVError::unsupported);
    co_return {};
}

QCoro::Task<> RokuRemote::stepVolume(bool) {
    raise(TVError::unsupported);
    co_return;
}

QCoro::Task<> RokuRemote::toggleMute() {
    raise(TVError::unsupported);
    co_return;
}

} // namespace halvorane
