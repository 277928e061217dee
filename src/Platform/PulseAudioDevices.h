#pragma once
// The PulseAudio (or PipeWire) default sink as the output device, through libpulse on the GLib main
// loop that Qt's event dispatcher runs, so every callback arrives on the main thread. The device's
// name is the sink's description; its transport comes from the active port and the bus; its own
// volume control is the sink's hardware volume.

#include "Platform/AudioDevices.h"

#include <QList>

struct pa_context;
struct pa_glib_mainloop;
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
    };

    PulseAudioDevices();
    ~PulseAudioDevices() override;

    std::optional<DeviceID> defaultOutputDevice() const override;
    std::optional<QString> name(DeviceID device) const override;
    std::optional<quint32> transportType(DeviceID device) const override;
    bool hasVolume(DeviceID device, int element) const override;
    std::optional<bool> isVolumeSettable(DeviceID device, int element) const override;
    int addDefaultOutputListener(std::function<void()> listener) override;

    // The transport of a sink from its active port type, its bus and its driver's flags.
    static quint32 transportOf(const pa_sink_info &info);
    static Sink sinkOf(const pa_sink_info &info);

    // Whether the server has been reached and its default sink read at least once.
    bool isReady() const { return m_ready; }

private:
    struct Callbacks;
    friend struct Callbacks;
    void contextStateChanged();
    void subscriptionEvent(unsigned facility, quint32 index);
    void queryServer();
    void setDefault(std::optional<Sink> sink);

    pa_glib_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    int m_connectError = 0;
    bool m_ready = false;
    std::optional<Sink> m_default;
    QList<std::function<void()>> m_listeners;
};

} // namespace halvorane
