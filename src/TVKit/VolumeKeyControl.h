#pragma once
// A driver that works a TV's volume the way a remote's volume keys do (Android TV, Roku), and the
// volume state such a TV reports.

#include <QCoroTask>
#include <QtGlobal>
#include <functional>
#include <optional>

namespace halvorane {

// What a key-volume TV reports; every field may be unknown.
struct KeyVolumeState {
    std::optional<qint64> volume;
    std::optional<bool> muted;
    std::optional<bool> managesVolume;

    bool operator==(const KeyVolumeState &) const = default;
};

class VolumeKeyControl {
public:
    using ReportHandler = std::function<void(const KeyVolumeState &)>;

    virtual ~VolumeKeyControl() = default;

    // Makes sure the link is up and answers the state the TV reported last.
    virtual QCoro::Task<KeyVolumeState> keyVolumeState() = 0;
    virtual QCoro::Task<> stepVolume(bool up) = 0;
    virtual QCoro::Task<> toggleMute() = 0;
    // Installs the handler for volume reports the TV pushes; it may be called on any thread.
    virtual void observeVolumeReports(ReportHandler handler) = 0;
    // Drops the connection; never fails.
    virtual QCoro::Task<> disconnect() = 0;
};

} // namespace halvorane
