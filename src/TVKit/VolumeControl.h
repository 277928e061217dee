#pragma once
// A driver that reads and writes a TV's absolute volume and its mute state, and the one that has
// none (`UnsupportedVolumeControl`). Every operation may fail with a thrown `Error`.

#include <QCoroTask>
#include <QtGlobal>

namespace halvorane {

class VolumeControl {
public:
    virtual ~VolumeControl() = default;

    virtual QCoro::Task<qint64> readVolume() = 0;
    virtual QCoro::Task<> writeVolume(qint64 volume) = 0;
    virtual QCoro::Task<bool> readMute() = 0;
    virtual QCoro::Task<> writeMute(bool muted) = 0;
};

// Fails every operation at once with `TVError::unsupported`.
class UnsupportedVolumeControl : public VolumeControl {
public:
    QCoro::Task<qint64> readVolume() override;
    QCoro::Task<> writeVolume(qint64 volume) override;
    QCoro::Task<bool> readMute() override;
    QCoro::Task<> writeMute(bool muted) override;
};

} // namespace halvorane
