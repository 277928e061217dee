/*
 * Keeps a snapshot of the default output device and announces changes field by field. The
 * constructor reads the device once and then registers its listeners; a default-output
 * notification runs refreshOutput again, which gathers the values and hands them to setFields.
 * Sound server events are only logged here and leave the fields alone.
 */
#include "VolumeKeys/AudioOutput.h"

#include "CoreKit/LogChannel.h"
#include "CoreKit/Observed.h"

#include <QPointer>

namespace halvorane {

namespace {

const LogChannel &audioLog() {
    static const LogChannel channel(QStringLiteral("audio"));
    return channel;
}

} // namespace

// The devices object is held by reference and must outlive this one.
AudioOutput::AudioOutput(AudioDevices &devices, QObject *parent) : QObject(parent), m_devices(devices) {
    refreshOutput();
    // The guarded pointer turns null when this object is destroyed, so a callback arriving later
    // does nothing.
    const int status = m_devices.addDefaultOutputListener([self = QPointer<AudioOutput>(this)] {
        if (self)
            self->refreshOutput();
    });
    // A failed registration is only logged; the object stays usable with the values already read.
    if (status != 0)
        audioLog().error(QStringLiteral("Audio output listener failed: %1").arg(status));
    m_devices.addServerListener(
        [self = QPointer<AudioOutput>(this)](AudioDevices::ServerEvent event, const QString &reason) {
            if (self)
                logServer(event, reason);
        });
}

void AudioOutput::logServer(AudioDevices::ServerEvent event, const QString &reason) {
    switch (event) {
    case AudioDevices::ServerEvent::unreachable:
        audioLog().error(QStringLiteral("Sound server not reachable: ") + reason);
        break;
    case AudioDevices::ServerEvent::lost:
        audioLog().error(QStringLiteral("Sound server connection lost: ") + reason);
        break;
    case AudioDevices::ServerEvent::reached: audioLog().info(QStringLiteral("Sound server connected")); break;
    }
}

// Compares the text that transportName produces, so a changed spelling there must be changed here
// too.
bool AudioOutput::isTVOutput() const {
    return m_transport == QLatin1String("HDMI") || m_transport == QLatin1String("DisplayPort");
}

void AudioOutput::refreshOutput() {
    // The sound server answers after the start: until then the fields keep "?".
    if (!m_devices.isReady())
        return;
    const std::optional<AudioDevices::DeviceID> device = m_devices.defaultOutputDevice();
    // Device ID 0 counts as no device, and the fields are reset so that nothing of the previous
    // device lingers.
    if (!device || *device == 0) {
        setFields(QStringLiteral("none"), QStringLiteral("?"), false, {});
        return;
    }
    setFields(m_devices.name(*device).value_or(QStringLiteral("?")),
              transportName(m_devices.transportType(*device).value_or(0)), hasSettableVolume(m_devices, *device),
              m_devices.displayNames(*device));
    audioLog().info(QStringLiteral("Audio output: %1 transport=%2 volumeControl=%3")
                        .arg(m_deviceName, m_transport, m_hasVolumeControl ? "true" : "false"));
}

// An unlisted code stays visible in the text: if 42 matches no case, the result is "other(42)".
QString AudioOutput::transportName(quint32 code) {
    using namespace AudioTransport;
    switch (code) {
    case hdmi: return QStringLiteral("HDMI");
    case displayPort: return QStringLiteral("DisplayPort");
    case builtIn: return QStringLiteral("Built-in");
    case usb: return QStringLiteral("USB");
    case bluetooth:
    case bluetoothLE: return QStringLiteral("Bluetooth");
    case airPlay: return QStringLiteral("AirPlay");
    case aggregate: return QStringLiteral("Aggregate");
    case virtualDevice: return QStringLiteral("Virtual");
    default: return QStringLiteral("other(%1)").arg(code);
    }
}

// Both conditions must hold for the same element. A fixed volume on element 0 does not rule the
// device out when element 1 has a settable one.
bool AudioOutput::hasSettableVolume(const AudioDevices &devices, AudioDevices::DeviceID device) {
    for (int element : {0, 1})
        if (devices.hasVolume(device, element) && devices.isVolumeSettable(device, element) == true)
            return true;
    return false;
}

// The fields are written one after another, so a slot that runs during the name update still finds
// the old transport.
void AudioOutput::setFields(const QString &name, const QString &transport, bool volumeControl,
                            const QStringList &displayNames) {
    updateObserved(m_deviceName, name, [this] { emit deviceNameChanged(); });
    updateObserved(m_transport, transport, [this] { emit transportChanged(); });
    updateObserved(m_hasVolumeControl, volumeControl, [this] { emit hasVolumeControlChanged(); });
    updateObserved(m_displayNames, displayNames, [this] { emit displayNamesChanged(); });
}

} // namespace halvorane
