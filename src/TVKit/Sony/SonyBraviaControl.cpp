#include "TVKit/Sony/SonyBraviaControl.h"

namespace halvorane {

SonyBraviaControl::SonyBraviaControl(SonyBravia::Link link, QString key)
    : m_link(std::move(link)), m_key(std::move(key)) {}

// The members are copied before the first wait: the control may be gone when the answer comes.

QCoro::Task<qint64> SonyBraviaControl::readVolume() {
    co_return (co_await SonyBravia::volumeInformation(m_link, m_key)).volume;
}

QCoro::Task<> SonyBraviaControl::writeVolume(qint64 volume) {
    co_await SonyBravia::setAudioVolume(m_link, m_key, volume);
}

QCoro::Task<bool> SonyBraviaControl::readMute() {
    co_return (co_await SonyBravia::volumeInformation(m_link, m_key)).mute;
}

QCoro::Task<> SonyBraviaControl::writeMute(bool muted) { co_await SonyBravia::setAudioMute(m_link, m_key, muted); }

} // namespace halvorane
