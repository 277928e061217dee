#pragma once
// The PulseAudio (or PipeWire) default sink as the output device, through libpulse on the GLib main
// loop that Qt's event dispatcher runs, so every callback arrives on the main thread. The device's
// name is the sink's description; its transport comes from the active port and the bus; its own
// volume control is the sink's hardware volume; the display's names come from the port's ELD. A
// lost or missing sound server is tried again until it answers.

#include "Platform/AudioDevices.h"
#include "Platform/PulseAudioConnection.h"

#include <QList>
#include <chrono>

struct pa_card_info;
struct pa_context;
struct pa_sink_info;

namespace halvorane {

class PulseAudioDevices : public AudioDevices {
public:
    // What the watcher needs of one sink.
    struct Sink {
        DeviceID id = 0; // the sink's index plus one
        QString name;    // the sink's own name ("alsa_output.pci-0000_00_1f.3.hdmi-stereo")
        std::optional<QString> description;
        quint32 transport = 0;
        bool hardwareVolume = false;
        quint32 card = 0xFFFFFFFF; // the card's index; PA_INVALID_INDEX without a card
        QString activePort;        // the active port's name, empty without ports
        QStringList displayNames;
    };

    static constexpr std::chrono::milliseconds defaultRetryInterval{3000};

    // `retryInterval`: the wait before each new try while no sound server answers.
    explicit PulseAudioDevices(std::chrono::milliseconds retryInterval = defaultRetryInterval);
    ~PulseAudioDevices() override;

    bool isReady() const override { return m_ready; }
    std::optional<DeviceID> defaultOutputDevice() const override;
    std::optional<QString> name(DeviceID device) const override;
    QStringList displayNames(DeviceID device) const override;
    std::optional<quint32> transportType(DeviceID device) const override;
    bool hasVolume(DeviceID device, int element) const override;
    std::optional<bool> isVolumeSettable(DeviceID device, int element) const override;
    int addDefaultOutputListener(std::function<void()> listener) override;
    void addServerListener(ServerListener listener) override;

    // The transport of a sink from its active port type, its bus and its driver's flags.
    static quint32 transportOf(const pa_sink_info &info);
    // The sink as it describes itself; its display names are its own product name and its active
    // port's description (the card's port adds the monitor's name).
    static Sink sinkOf(const pa_sink_info &info);
    // The monitor's name that the card's port `portName` read from the display's ELD; empty
    // when it read none.
    static QString monitorNameOf(const pa_card_info &card, const QString &portName);

private:
    struct Callbacks;
    friend struct Callbacks;
    void contextReady(pa_context *context);
    void contextFailed(bool wasConnected, const QString &reason);
    void subscriptionEvent(unsigned facility, quint32 index);
    void queryServer();
    void sinkRead(Sink sink);
    void cardRead(const pa_card_info *card, int eol);
    void setDefault(std::optional<Sink> sink);
    void notifyServer(ServerEvent event, const QString &reason);

    struct Outage {
        ServerEvent event;
        QString reason;
    };
    std::optional<Outage> m_outage; // the sound server's failure, reported once until it answers
    bool m_ready = false;
    std::optional<Sink> m_default;
    QList<Sink> m_awaitingCard; // sinks read, in order, each waiting for its card's port
    QList<std::function<void()>> m_listeners;
    QList<ServerListener> m_serverListeners;
    PulseAudioConnection m_connection; // last: its callbacks reach the members above
};

} // namespace halvorane
