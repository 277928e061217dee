#pragma once
// The default sound output device as the volume keys need it: its name, its transport and whether
// the computer can set its volume itself, read at construction and on every change of the default
// output device. Main thread; logs on channel "audio".

#include "Platform/AudioDevices.h"

#include <QObject>
#include <QString>

namespace halvorane {

class AudioOutput : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString deviceName READ deviceName NOTIFY deviceNameChanged)
    Q_PROPERTY(QString transport READ transport NOTIFY transportChanged)
    Q_PROPERTY(bool hasVolumeControl READ hasVolumeControl NOTIFY hasVolumeControlChanged)
    Q_PROPERTY(bool isTVOutput READ isTVOutput NOTIFY transportChanged)
public:
    explicit AudioOutput(AudioDevices &devices = AudioDevices::system(), QObject *parent = nullptr);

    // "none" without a default output device, "?" when its name cannot be read.
    const QString &deviceName() const { return m_deviceName; }
    // "HDMI", "DisplayPort", "Built-in", ... or "other(<code>)"; "?" without a device.
    const QString &transport() const { return m_transport; }
    bool hasVolumeControl() const { return m_hasVolumeControl; }
    // The sound goes over the display cable: "HDMI" or "DisplayPort".
    bool isTVOutput() const;

    void refreshOutput();
    static QString transportName(quint32 code);
    static bool hasSettableVolume(const AudioDevices &devices, AudioDevices::DeviceID device);

signals:
    void deviceNameChanged();
    void transportChanged();
    void hasVolumeControlChanged();

private:
    void setFields(const QString &name, const QString &transport, bool volumeControl);

    AudioDevices &m_devices;
    QString m_deviceName = QStringLiteral("?");
    QString m_transport = QStringLiteral("?");
    bool m_hasVolumeControl = false;
};

} // namespace halvorane
