/*
 * Carries out volume key presses one at a time against the default sink. A press is queued, the
 * sink's state is read, the changed state is written, and the write's callback starts the next
 * press. The connection's callbacks clear the queue and the state together, since a step left half
 * done would block the presses after it.
 */
#include "Platform/DefaultSinkVolume.h"

#include "Platform/KeyTap.h"

#include <algorithm>

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/volume.h>

namespace halvorane {

static_assert(DefaultSinkVolume::step == PA_VOLUME_NORM / 20);

namespace {

const char defaultSink[] = "@DEFAULT_SINK@";

// Answers whether the operation was sent; the answer arrives at its callback.
bool sent(pa_operation *operation) {
    // A null operation means the request was not sent, so no callback will follow. Dropping our
    // reference does not cancel a sent one.
    if (!operation)
        return false;
    pa_operation_unref(operation);
    return true;
}

} // namespace

// A lost connection takes its operations with it: their callbacks never come.
DefaultSinkVolume::DefaultSinkVolume(std::chrono::milliseconds retryInterval)
    : m_connection(
          "Halvorane volume keys", retryInterval, [this](pa_context *) { forget(); },
          [this](bool, const QString &) { forget(); }) {}

void DefaultSinkVolume::forget() {
    m_pending.clear();
    m_current = -1;
    m_writing = false;
}

void DefaultSinkVolume::press(int keyType) {
    if ((keyType != KeyTapEvent::soundUp && keyType != KeyTapEvent::soundDown && keyType != KeyTapEvent::mute) ||
        !m_connection.context())
        return;
    m_pending.append(keyType);
    if (m_current < 0)
        next();
}

void DefaultSinkVolume::next() {
    m_current = -1;
    m_writing = false;
    pa_context *context = m_connection.context();
    while (context && !m_pending.isEmpty()) {
        m_current = m_pending.takeFirst();
        // A press whose read cannot be sent is dropped and the loop tries the next.
        if (sent(pa_context_get_sink_info_by_name(context, defaultSink, sinkRead, this)))
            return;
        m_current = -1;
    }
}

void DefaultSinkVolume::sinkRead(pa_context *context, const pa_sink_info *info, int, void *self) {
    auto *volume = static_cast<DefaultSinkVolume *>(self);
    // With a write under way, its callback goes on with the queue; if the write could not be sent,
    // this end call does.
    if (!info) { // the answer's end: after the sink, or without one (no default sink)
        if (!volume->m_writing)
            volume->next();
        return;
    }
    if (volume->m_writing)
        return;
    pa_operation *operation = nullptr;
    if (volume->m_current == KeyTapEvent::mute) {
        operation = pa_context_set_sink_mute_by_index(context, info->index, !info->mute, written, self);
    } else {
        pa_cvolume channels = info->volume;
        // The limit is the louder of 100 % and the present level: 98 % rises to 100 %, 120 %
        // stays.
        if (volume->m_current == KeyTapEvent::soundUp)
            pa_cvolume_inc_clamp(&channels, step, std::max(pa_cvolume_max(&channels), pa_volume_t(PA_VOLUME_NORM)));
        else
            pa_cvolume_dec(&channels, step);
        operation = pa_context_set_sink_volume_by_index(context, info->index, &channels, written, self);
    }
    volume->m_writing = sent(operation);
}

void DefaultSinkVolume::written(pa_context *, int, void *self) { static_cast<DefaultSinkVolume *>(self)->next(); }

} // namespace halvorane
