/*
 * Holds a link and a key, and answers each volume and mute call with the unsupported error.
 */
#include "TVKit/SonyBraviaControl.h"

#include "TVKit/TVError.h"

namespace halvorane {

SonyBraviaControl::SonyBraviaControl(SonyBravia::Link link, QString key) : m_link(std::move(link)), m_key(std::move(key)) {}

QCoro::Task<qint64> SonyBraviaControl::readVolume() {
    raise(TVError::unsupported);
    // Not reached, but it makes the function a coroutine, so the error travels through the task.
    co_return 0;
}

QCoro::Task<> SonyBraviaControl::writeVolume(qint64) {
    raise(TVError::unsupported);
    co_return;
}

QCoro::Task<bool> SonyBraviaControl::readMute() {
    raise(TVError::unsupported);
    co_return false;
}

QCoro::Task<> SonyBraviaControl::writeMute(bool) {
    raise(TVError::unsupported);
    co_return;
}

} // namespace halvorane
