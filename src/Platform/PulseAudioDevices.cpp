/*
 * Keeps a copy of the sound server's default sink and answers the device questions from that copy,
 * without asking the server. Each refresh is a chain of asynchronous requests: server info names
 * the sink, sink info fills a Sink, and card info adds the monitor's name before setDefault stores
 * it and tells the listeners of a change. The chain runs when the context becomes ready and again
 * on events that concern the server, the current sink or its card. A failed context empties the
 * queue of waiting sinks and the stored default.
 */
#include "Platform/PulseAudioDevices.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/subscribe.h>

namespace halvorane {

AudioDevices &AudioDevices::system() {
    static PulseAudioDevices devices;
    return devices;
}

namespace {

QString propertyOf(const pa_proplist *properties, const char *key) {
    const char *value = properties ? pa_proplist_gets(properties, key) : nullptr;
    return QString::fromUtf8(value ? value : "");
}

void addName(QStringList &names, const QString &name) {
    const QString trimmed = name.trimmed();
    if (!trimmed.isEmpty() && !names.contains(trimmed))
        names.append(trimmed);
}

} // namespace

// libpulse takes plain functions with a user pointer, so these static members turn `self` back
// into the object and forward to its private methods. A list answer calls back for each entry with
// eol 0, then once without an entry: eol is positive at the end and negative on an error.
struct PulseAudioDevices::Callbacks {
    static void event(pa_context *, pa_subscription_event_type_t type, uint32_t index, void *self) {
        static_cast<PulseAudioDevices *>(self)->subscriptionEvent(type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK, index);
    }
    static void server(pa_context *context, const pa_server_info *info, void *self) {
        auto *devices = static_cast<PulseAudioDevices *>(self);
        if (!info || !info->default_sink_name) {
            devices->setDefault(std::nullopt);
            return;
        }
        if (pa_operation *operation = pa_context_get_sink_info_by_name(context, info->default_sink_name, sink, self))
            pa_operation_unref(operation);
    }
    static void sink(pa_context *, const pa_sink_info *info, int eol, void *self) {
        auto *devices = static_cast<PulseAudioDevices *>(self);
        if (info)
            devices->sinkRead(sinkOf(*info));
        else if (eol < 0)
            devices->setDefault(std::nullopt); // the default sink went away before it could be read
    }
    static void card(pa_context *, const pa_card_info *info, int eol, void *self) {
        static_cast<PulseAudioDevices *>(self)->cardRead(info, eol);
    }
};

PulseAudioDevices::PulseAudioDevices(std::chrono::milliseconds retryInterval)
    : m_connection(
          "Halvorane", retryInterval, [this](pa_context *context) { contextReady(context); },
          [this](bool wasConnected, const QString &reason) { contextFailed(wasConnected, reason); }) {}

PulseAudioDevices::~PulseAudioDevices() = default;

// Subscribes before the first query, so a change made while the query runs brings an event and a
// new query.
void PulseAudioDevices::contextReady(pa_context *context) {
    pa_context_set_subscribe_callback(context, Callbacks::event, this);
    if (pa_operation *operation = pa_context_subscribe(
            context,
            pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_CARD),
            nullptr, nullptr))
        pa_operation_unref(operation);
    if (m_outage) {
        m_outage.reset();
        notifyServer(ServerEvent::reached, {});
    }
    queryServer();
}

void PulseAudioDevices::contextFailed(bool wasConnected, const QString &reason) {
    // Cards asked for on the failed context will not answer, and a leftover sink would be matched
    // with the first card read after a reconnection.
    m_awaitingCard.clear();
    // Reported once per outage; the connection tries again by itself.
    if (!m_outage) {
        // The first failure sets the kind: after a lost connection the failed retries find
        // m_outage set, so the outage stays `lost` until a context is ready.
        m_outage = Outage{wasConnected ? ServerEvent::lost : ServerEvent::unreachable, reason};
        notifyServer(m_outage->event, reason);
    }
    setDefault(std::nullopt);
}

void PulseAudioDevices::subscriptionEvent(unsigned facility, quint32 index) {
    // The card's events carry the changes of its ports' ELD.
    if (facility == PA_SUBSCRIPTION_EVENT_SERVER ||
        (m_default && facility == PA_SUBSCRIPTION_EVENT_SINK && m_default->id == index + 1) ||
        (m_default && facility == PA_SUBSCRIPTION_EVENT_CARD && m_default->card == index))
        queryServer();
}

// Needs a ready context, as context() is null otherwise; both callers run from a ready context's
// callbacks.
void PulseAudioDevices::queryServer() {
    if (pa_operation *operation = pa_context_get_server_info(m_connection.context(), Callbacks::server, this))
        pa_operation_unref(operation);
}

void PulseAudioDevices::sinkRead(Sink sink) {
    if (sink.card != PA_INVALID_INDEX && !sink.activePort.isEmpty()) {
        // Queued before the request, as the answer finds its sink only by its place at the front.
        // A request that could not be made takes its own entry back off the end.
        m_awaitingCard.append(sink);
        if (pa_operation *operation =
                pa_context_get_card_info_by_index(m_connection.context(), sink.card, Callbacks::card, this)) {
            pa_operation_unref(operation);
            return;
        }
        m_awaitingCard.removeLast();
    }
    setDefault(std::move(sink));
}

// Runs twice for a card that was read: first with the card and eol 0, which edits the waiting sink
// in place, then without a card and with a positive eol, which takes the sink off the queue.
void PulseAudioDevices::cardRead(const pa_card_info *card, int eol) {
    if (m_awaitingCard.isEmpty())
        return;
    if (card) {
        Sink &sink = m_awaitingCard.first();
        if (const QString monitor = monitorNameOf(*card, sink.activePort); !monitor.isEmpty()) {
            // The monitor's name goes first and appears once: "Card", "TV" with the monitor "TV"
            // becomes "TV", "Card".
            sink.displayNames.removeAll(monitor);
            sink.displayNames.prepend(monitor);
        }
    }
    // The end of the answer, or a card that could not be read: the sink is read as it stands.
    if (eol != 0)
        setDefault(m_awaitingCard.takeFirst());
}

void PulseAudioDevices::setDefault(std::optional<Sink> sink) {
    // The first call counts as a change even without a sink, so listeners learn that the state is
    // now known. Both sides hold a sink when the names are compared, since a difference in
    // presence has already decided. A new index, transport or volume flag is stored below but does
    // not notify by itself.
    const bool changed = !m_ready || m_default.has_value() != sink.has_value() ||
                         (sink && (m_default->name != sink->name || m_default->displayNames != sink->displayNames));
    m_default = std::move(sink);
    m_ready = true;
    if (!changed)
        return;
    const auto listeners = m_listeners;
    for (const auto &listener : listeners)
        listener();
}

void PulseAudioDevices::notifyServer(ServerEvent event, const QString &reason) {
    const auto listeners = m_serverListeners;
    for (const auto &listener : listeners)
        listener(event, reason);
}

std::optional<AudioDevices::DeviceID> PulseAudioDevices::defaultOutputDevice() const {
    return m_default ? std::optional(m_default->id) : std::nullopt;
}

std::optional<QString> PulseAudioDevices::name(DeviceID device) const {
    if (!m_default || m_default->id != device)
        return std::nullopt;
    return m_default->description;
}

QStringList PulseAudioDevices::displayNames(DeviceID device) const {
    if (!m_default || m_default->id != device)
        return {};
    return m_default->displayNames;
}

std::optional<quint32> PulseAudioDevices::transportType(DeviceID device) const {
    if (!m_default || m_default->id != device)
        return std::nullopt;
    return m_default->transport;
}

bool PulseAudioDevices::hasVolume(DeviceID device, int element) const {
    // The sound server can always scale a sink in software; only the sink's own (hardware) volume
    // counts, and it is one control for the whole device.
    return m_default && m_default->id == device && element == 0;
}

// Nothing for another device or an element other than 0, false for a sink without hardware volume,
// true for one that has it.
std::optional<bool> PulseAudioDevices::isVolumeSettable(DeviceID device, int element) const {
    if (!hasVolume(device, element))
        return std::nullopt;
    return m_default->hardwareVolume;
}

int PulseAudioDevices::addDefaultOutputListener(std::function<void()> listener) {
    // Kept across reconnections: a server that is not there yet is tried again.
    m_listeners.append(std::move(listener));
    return 0;
}

void PulseAudioDevices::addServerListener(ServerListener listener) {
    // A listener that comes during an outage hears of it at once.
    if (m_outage)
        listener(m_outage->event, m_outage->reason);
    m_serverListeners.append(std::move(listener));
}

PulseAudioDevices::Sink PulseAudioDevices::sinkOf(const pa_sink_info &info) {
    Sink sink;
    // The shift keeps id 0, the value of an unfilled Sink, from naming a real one: index 0 becomes
    // 1.
    sink.id = info.index + 1;
    sink.name = QString::fromUtf8(info.name);
    if (info.description)
        sink.description = QString::fromUtf8(info.description);
    sink.transport = transportOf(info);
    sink.hardwareVolume = info.flags & PA_SINK_HW_VOLUME_CTRL;
    sink.card = info.card;
    addName(sink.displayNames, propertyOf(info.proplist, PA_PROP_DEVICE_PRODUCT_NAME));
    if (const pa_sink_port_info *port = info.active_port) {
        sink.activePort = QString::fromUtf8(port->name ? port->name : "");
        addName(sink.displayNames, QString::fromUtf8(port->description ? port->description : ""));
    }
    return sink;
}

// The port's name ties the two answers together: the sink tells which port is active, and the
// card's port of that name holds the product name. The first match decides, even when it has no
// product name.
QString PulseAudioDevices::monitorNameOf(const pa_card_info &card, const QString &portName) {
    for (quint32 i = 0; i < card.n_ports && card.ports; ++i) {
        const pa_card_port_info *port = card.ports[i];
        if (port && port->name && QString::fromUtf8(port->name) == portName)
            return propertyOf(port->proplist, PA_PROP_DEVICE_PRODUCT_NAME).trimmed();
    }
    return {};
}

// The order decides. Bluetooth and AirPlay are told by bus or API before the port is looked at;
// then come the port's type, the TV form factor, the bus and last the hardware flag. A port type
// without a case goes on to the later checks.
quint32 PulseAudioDevices::transportOf(const pa_sink_info &info) {
    using namespace AudioTransport;
    const auto property = [&](const char *key) { return propertyOf(info.proplist, key); };
    const QString bus = property(PA_PROP_DEVICE_BUS);
    const QString api = property(PA_PROP_DEVICE_API);
    if (bus == QLatin1String("bluetooth") || api == QLatin1String("bluez"))
        return bluetooth;
    if (api == QLatin1String("raop"))
        return airPlay;
    if (const pa_sink_port_info *port = info.active_port) {
        const QString portName = QString::fromUtf8(port->name ? port->name : "");
        const QString portText = QString::fromUtf8(port->description ? port->description : "");
        // A port text such as "HDMI / DisplayPort" names both and counts as HDMI; only a text that
        // names DisplayPort alone gives displayPort.
        if (port->type == PA_DEVICE_PORT_TYPE_HDMI || portName.contains(QLatin1String("hdmi")))
            return portText.contains(QLatin1String("DisplayPort")) && !portText.contains(QLatin1String("HDMI"))
                       ? displayPort
                       : hdmi;
        switch (port->type) {
        case PA_DEVICE_PORT_TYPE_USB: return usb;
        case PA_DEVICE_PORT_TYPE_BLUETOOTH: return bluetooth;
        case PA_DEVICE_PORT_TYPE_SPEAKER:
        case PA_DEVICE_PORT_TYPE_HEADPHONES:
        case PA_DEVICE_PORT_TYPE_LINE:
        case PA_DEVICE_PORT_TYPE_ANALOG:
        case PA_DEVICE_PORT_TYPE_HEADSET: return bus == QLatin1String("usb") ? usb : builtIn;
        default: break;
        }
    }
    // A sink that describes itself as a TV is the TV's own sound, over the display cable.
    if (property(PA_PROP_DEVICE_FORM_FACTOR) == QLatin1String("tv"))
        return hdmi;
    if (bus == QLatin1String("usb"))
        return usb;
    if (bus == QLatin1String("pci") || bus == QLatin1String("platform") || bus == QLatin1String("isa"))
        return builtIn;
    // A sink without the hardware flag exists only in software; hardware on a bus not listed above
    // falls through to 0.
    if (!(info.flags & PA_SINK_HARDWARE))
        return QString::fromUtf8(info.driver ? info.driver : "").contains(QLatin1String("combine")) ? aggregate
                                                                                                    : virtualDevice;
    return 0;
}

} // namespace halvorane
