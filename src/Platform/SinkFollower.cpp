#include "Platform/SinkFollower.h"

#include "Platform/PulseAudioConnection.h"

#include <QCoreApplication>
#include <utility>

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/subscribe.h>
#include <pulse/volume.h>

namespace halvorane {

static_assert(SinkFollower::parkedVolume == PA_VOLUME_NORM * 9 / 10);

namespace {

void unref(pa_operation *operation) {
    if (operation)
        pa_operation_unref(operation);
}

} // namespace

// One installed tap: its own connection to the sound server, and the default sink as last read or
// written here. One read of the sink is under way at a time, and a change that comes meanwhile is
// read after it, so a read never answers from before a write of the tap.
struct SinkFollower::Follow {
    bool listensOnly;
    Callback callback; // none once the tap is removed
    std::optional<SinkLevel> followed;
    quint32 index = PA_INVALID_INDEX;
    pa_cvolume channels{}; // the followed sink's volume per channel
    bool reading = false;
    bool readAgain = false;
    PulseAudioConnection connection; // last: its callbacks reach the members above

    Follow(bool listensOnly, Callback callback, std::chrono::milliseconds retryInterval)
        : listensOnly(listensOnly), callback(std::move(callback)),
          connection(
              "Halvorane volume keys", retryInterval, [this](pa_context *context) { connected(context); },
              [this](bool, const QString &) { forget(); }) {}

    void connected(pa_context *context) {
        forget();
        pa_context_set_subscribe_callback(context, changed, this);
        unref(pa_context_subscribe(context,
                                   pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SINK),
                                   nullptr, nullptr));
        read();
    }

    // The sink's first read after a (re)connection is where it stands, not a change.
    void forget() {
        followed.reset();
        index = PA_INVALID_INDEX;
        reading = false;
        readAgain = false;
    }

    static void changed(pa_context *, pa_subscription_event_type_t type, uint32_t index, void *self) {
        auto *follow = static_cast<Follow *>(self);
        const unsigned facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        // The server's events carry a change of the default sink.
        if (facility == PA_SUBSCRIPTION_EVENT_SERVER ||
            (facility == PA_SUBSCRIPTION_EVENT_SINK && index == follow->index))
            follow->read();
    }

    void read() {
        pa_context *context = connection.context();
        if (!context)
            return;
        if (reading) {
            readAgain = true;
            return;
        }
        reading = true;
        pa_operation *operation = pa_context_get_server_info(context, serverRead, this);
        if (!operation)
            reading = false;
        unref(operation);
    }

    static void serverRead(pa_context *context, const pa_server_info *info, void *self) {
        auto *follow = static_cast<Follow *>(self);
        pa_operation *operation =
            info && info->default_sink_name
                ? pa_context_get_sink_info_by_name(context, info->default_sink_name, sinkRead, self)
                : nullptr;
        if (!operation) {
            follow->followed.reset();
            follow->index = PA_INVALID_INDEX;
            follow->readDone();
        }
        unref(operation);
    }

    static void sinkRead(pa_context *, const pa_sink_info *info, int, void *self) {
        auto *follow = static_cast<Follow *>(self);
        if (info)
            follow->follow(*info);
        else // the end of the answer, or a sink gone before it could be read
            follow->readDone();
    }

    void readDone() {
        reading = false;
        if (std::exchange(readAgain, false))
            read();
    }

    void follow(const pa_sink_info &info) {
        const std::optional<SinkLevel> before = std::exchange(followed, levelOf(info));
        index = info.index;
        channels = info.volume;
        if (!before)
            return;
        for (int keyType : pressesOf(*before, *followed))
            if (offer(keyType) && !listensOnly)
                putBack(keyType, *before);
    }

    // One press, down and up; answers whether the callback took it.
    bool offer(int keyType) {
        const Callback call = callback; // the callback may remove this tap
        if (!call)
            return false;
        const bool taken = call(KeyTapEvent::systemDefined, KeyTapEvent::mediaKey(keyType, true, false));
        call(KeyTapEvent::systemDefined, KeyTapEvent::mediaKey(keyType, false, false));
        return taken && callback;
    }

    // Undoes a taken change: the volume goes to the parked level, the mute back to what it was.
    // What is written here is what the sink is followed at, so its echo is no change.
    void putBack(int keyType, const SinkLevel &before) {
        pa_context *context = connection.context();
        if (!context)
            return;
        if (keyType == KeyTapEvent::mute) {
            followed->muted = before.muted;
            unref(pa_context_set_sink_mute_by_index(context, index, before.muted, nullptr, nullptr));
            return;
        }
        pa_cvolume_scale(&channels, parkedVolume);
        followed->volume = pa_cvolume_max(&channels);
        unref(pa_context_set_sink_volume_by_index(context, index, &channels, nullptr, nullptr));
    }
};

SinkFollower::SinkFollower(std::chrono::milliseconds retryInterval) : m_retryInterval(retryInterval) {}

SinkFollower::~SinkFollower() { delete std::exchange(m_follow, nullptr); }

bool SinkFollower::createTap(bool listensOnly, Callback callback) {
    if (m_follow)
        return false;
    // The sink is followed whenever a sound server answers; a lost one is tried again.
    m_follow = new Follow(listensOnly, std::move(callback), m_retryInterval);
    return true;
}

void SinkFollower::removeTap() {
    Follow *follow = std::exchange(m_follow, nullptr);
    if (!follow)
        return;
    follow->callback = nullptr;
    // Deleted once the sound server's callback being handled (which may be the one that removed
    // the tap) is done.
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [follow] { delete follow; }, Qt::QueuedConnection);
    else
        delete follow;
}

std::optional<SinkFollower::SinkLevel> SinkFollower::followed() const {
    return m_follow ? m_follow->followed : std::nullopt;
}

bool SinkFollower::soundServerAnswers() const {
    return (m_follow && m_follow->connection.isConnected()) || PulseAudioConnection::serverAnswers(probeTimeout);
}

QList<int> SinkFollower::pressesOf(const SinkLevel &before, const SinkLevel &after) {
    if (after.hardwareVolume || before.hardwareVolume || before.name != after.name)
        return {};
    QList<int> presses;
    if (after.muted != before.muted)
        presses.append(KeyTapEvent::mute);
    if (after.volume != before.volume)
        presses.append(after.volume > before.volume ? KeyTapEvent::soundUp : KeyTapEvent::soundDown);
    return presses;
}

SinkFollower::SinkLevel SinkFollower::levelOf(const pa_sink_info &info) {
    return {QString::fromUtf8(info.name ? info.name : ""), pa_cvolume_max(&info.volume), bool(info.mute),
            bool(info.flags & PA_SINK_HW_VOLUME_CTRL)};
}

} // namespace halvorane
