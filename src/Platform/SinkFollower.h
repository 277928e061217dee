#pragma once
// The key tap where no key can be taken from the desktop (Wayland): the desktop keeps the volume
// keys, and this tap follows what they do to the sound server's default sink. While that sink has
// no hardware volume (the server only scales its samples, as for a TV's HDMI sound), each volume
// step or mute toggle made on it is offered to the callback as one media-key press; a press the
// callback takes puts the sink back where the tap parks it (90 %: below 100 %, where a step up
// would change nothing and so tell nothing). The tap's own writes are known by the state they
// leave, so they are never offered. A listen-only tap only reports. Its permission is a sound
// server that answers.

#include "Platform/KeyTap.h"

#include <QList>
#include <QString>
#include <chrono>
#include <optional>

struct pa_sink_info;

namespace halvorane {

class SinkFollower : public KeyTapBackend {
public:
    // The parked volume in the sound server's units (PA_VOLUME_NORM is 100 %): 90 %.
    static constexpr quint32 parkedVolume = 0x10000U * 9 / 10;
    static constexpr std::chrono::milliseconds defaultRetryInterval{3000};
    // How long a permission question waits for a sound server while the tap is not connected.
    static constexpr std::chrono::milliseconds probeTimeout{500};

    // What the tap knows of the followed sink.
    struct SinkLevel {
        QString name;
        quint32 volume = 0; // the loudest channel's
        bool muted = false;
        bool hardwareVolume = false;
        bool operator==(const SinkLevel &) const = default;
    };

    // `retryInterval`: the wait before each new try while no sound server answers.
    explicit SinkFollower(std::chrono::milliseconds retryInterval = defaultRetryInterval);
    ~SinkFollower() override;

    bool createTap(bool listensOnly, Callback callback) override;
    void removeTap() override;
    bool listenEventAccess() override { return soundServerAnswers(); }
    bool isTrusted() override { return soundServerAnswers(); }
    bool requestListenEventAccess() override { return soundServerAnswers(); }
    bool requestTrust() override { return soundServerAnswers(); }
    bool requestHIDAccess() override { return soundServerAnswers(); }
    bool probeListenTap() override { return soundServerAnswers(); }
    bool followsSoundOutput() const override { return true; }

    // The default sink as the installed tap last read or wrote it; none before its first read, while
    // no sound server answers and without a tap.
    std::optional<SinkLevel> followed() const;

    // The key types (0 sound up, 1 sound down, 7 mute) of the presses that the change of one sink
    // from `before` to `after` stands for; none for a sink with hardware volume, whose keys the
    // desktop's volume is for.
    static QList<int> pressesOf(const SinkLevel &before, const SinkLevel &after);
    static SinkLevel levelOf(const pa_sink_info &info);

private:
    struct Follow;
    bool soundServerAnswers() const;

    std::chrono::milliseconds m_retryInterval;
    Follow *m_follow = nullptr;
};

} // namespace halvorane
