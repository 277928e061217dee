/*
 * Connects the volume interface to the stateless audio calls of SonyBravia with one stored link
 * and key. Each operation asks requiredKey first, so a failed key lookup surfaces when the
 * operation is awaited, not at construction.
 */
#include "TVKit/Sony/SonyBraviaControl.h"

namespace halvorane {

SonyBraviaControl::SonyBraviaControl(SonyBravia::Link link, QString key)
    : m_link(std::move(link)), m_key(std::move(key)) {}

// The key stays empty here, and key() doesn't reveal the failure. A null pointer acts like an
// empty key.
SonyBraviaControl::SonyBraviaControl(SonyBravia::Link link, std::exception_ptr keyFailure)
    : m_link(std::move(link)), m_keyFailure(std::move(keyFailure)) {}

const QString &SonyBraviaControl::requiredKey() const {
    if (m_keyFailure)
        std::rethrow_exception(m_keyFailure);
    return m_key;
}

// The members are copied before the first wait: the control may be gone when the answer comes.

QCoro::Task<qint64> SonyBraviaControl::readVolume() {
    co_return (co_await SonyBravia::volumeInformation(m_link, requiredKey())).volume;
}

QCoro::Task<> SonyBraviaControl::writeVolume(qint64 volume) {
    co_await SonyBravia::setAudioVolume(m_link, requiredKey(), volume);
}

QCoro::Task<bool> SonyBraviaControl::readMute() {
    // Fetches volume and mute together and keeps one, so reading both costs two requests.
    co_return (co_await SonyBravia::volumeInformation(m_link, requiredKey())).mute;
}

QCoro::Task<> SonyBraviaControl::writeMute(bool muted) {
    co_await SonyBravia::setAudioMute(m_link, requiredKey(), muted);
}

} // namespace halvorane
