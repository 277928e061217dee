/*
 * Refuses every volume and mute operation with TVError::unsupported. The co_return after each
 * raise makes the function a coroutine, so the error surfaces when the returned task is awaited.
 */
#include "TVKit/VolumeControl.h"

#include "TVKit/TVError.h"

namespace halvorane {

QCoro::Task<qint64> UnsupportedVolumeControl::readVolume() {
    raise(TVError::unsupported);
    co_return 0;
}

QCoro::Task<> UnsupportedVolumeControl::writeVolume(qint64) {
    raise(TVError::unsupported);
    co_return;
}

QCoro::Task<bool> UnsupportedVolumeControl::readMute() {
    raise(TVError::unsupported);
    co_return false;
}

QCoro::Task<> UnsupportedVolumeControl::writeMute(bool) {
    raise(TVError::unsupported);
    co_return;
}

} // namespace halvorane
