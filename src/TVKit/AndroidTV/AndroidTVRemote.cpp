#include "TVKit/AndroidTV/AndroidTVRemote.h"

#include "TVKit/TVError.h"

#include <array>

namespace halvorane {

namespace {

// By plain-key index; 0 marks a key without a code.
constexpr std::array<int, TVRemoteKey::plainKeyCount> plainKeyCodes{
    0,   19,  20,  21,  22,  23, 4,  3,   166, 167, 183, // nextInput .. red
    184, 185, 186, 126, 127, 89, 90, 165, 172, 82,  0,   // green .. textEnd
};

} // namespace

std::optional<int> androidTVKeyCode(const TVRemoteKey &key) {
    if (const auto digit = key.digitValue()) {
        if (*digit >= 0 && *digit <= 9)
            return 7 + *digit;
        return std::nullopt;
    }
    if (const auto plain = key.plainKey()) {
        if (const int code = plainKeyCodes[static_cast<size_t>(*plain)])
            return code;
    }
    return std::nullopt;
}

AndroidTVRemote::AndroidTVRemote(QString host, QString fingerprint, QString applicationName, bool wantsText)
    : m_host(std::move(host)), m_fingerprint(std::move(fingerprint)), m_applicationName(std::move(applicationName)),
      m_wantsText(wantsText) {}

QCoro::Task<bool> AndroidTVRemote::sendRemoteKey(TVRemoteKey) {
    raise(TVError::unsupported);
    co_return false;
}

void AndroidTVRemote::closeRemote() {}

QCoro::Task<KeyVolumeState> AndroidTVRemote::keyVolumeState() {
    raise(TVError::unsupported);
    co_return {};
}

QCoro::Task<> AndroidTVRemote::stepVolume(bool) {
    raise(TVError::unsupported);
    co_return;
}

QCoro::Task<> AndroidTVRemote::toggleMute() {
    raise(TVError::unsupported);
    co_return;
}

QCoro::Task<> AndroidTVRemote::disconnect() { co_return; }

QCoro::Task<std::optional<BoxField>> AndroidTVRemote::textField() {
    raise(TVError::unsupported);
    co_return std::nullopt;
}

QCoro::Task<bool> AndroidTVRemote::insertText(QString) {
    raise(TVError::unsupported);
    co_return false;
}

QCoro::Task<bool> AndroidTVRemote::deleteBackward() {
    raise(TVError::unsupported);
    co_return false;
}

QCoro::Task<bool> AndroidTVRemote::pressEnter() {
    raise(TVError::unsupported);
    co_return false;
}

} // namespace halvorane
