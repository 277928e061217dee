#pragma once
// The default sink's volume and mute as the desktop's volume keys change them, for a tap that has
// taken those keys: a step up or down of `step` on every channel (up to 100 %, and no further up
// from a level above it) or a mute toggle. Each press reads the sink as it stands and writes it
// before the next press is read, so no step is lost to another and changes made elsewhere are
// kept. Presses while no sound server answers are lost.

#include "Platform/PulseAudioConnection.h"

#include <QList>
#include <chrono>

struct pa_sink_info;

namespace halvorane {

class DefaultSinkVolume {
public:
    // One step in the sound server's units (PA_VOLUME_NORM is 100 %): 5 %, the step of plasma-pa
    // and of GNOME's volume keys before they were made adjustable.
    static constexpr quint32 step = 0x10000U / 20;
    static constexpr std::chrono::milliseconds defaultRetryInterval{3000};

    explicit DefaultSinkVolume(std::chrono::milliseconds retryInterval = defaultRetryInterval);

    // The key type's change (0 sound up, 1 sound down, 7 mute); other key types change nothing.
    void press(int keyType);

private:
    static void sinkRead(pa_context *context, const pa_sink_info *info, int eol, void *self);
    static void written(pa_context *context, int success, void *self);
    void next();
    void forget();

    QList<int> m_pending; // the presses not yet carried out, in order
    int m_current = -1;   // the press being carried out, -1 for none
    bool m_writing = false;
    PulseAudioConnection m_connection; // last: its callbacks reach the members above
};

} // namespace halvorane
