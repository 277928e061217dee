#pragma once
// The default sound output device as the volume keys need it: its name, its transport, whether
// the computer can set its volume itself and the names it reads from the display it plays
// through, read at construction and on every change of the default output device. Main thread;
// logs on channel "audio", also when the sound server goes away and comes back.

#include "Platform/AudioDevices.h"

#include <QObject>
#include <QString>
#include <QStringList>

namespace halvorane {

class AudioOutput : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString deviceName READ deviceName NOTIFY deviceNameChanged)
    Q_PROPERTY(QString transport READ transport NOTIFY transportChanged)
    Q_PROPERTY(bool hasVolumeControl READ hasVolumeControl NOTIFY hasVolumeControlChanged)
    Q_PROPERTY(bool isTVOutput READ isTVOutput NOTIFY transportChanged)
    Q_PROPERTY(QStringList displayNames READ displayNames NOTIFY displayNamesChanged)
public:
    explicit AudioOutput(AudioDevices &devices = AudioDevices::system(), QObject *parent = nullptr);

    // "?" before the first read and when its name cannot be read, "none" without a default
    // output device.
    const QString &deviceName() const { return m_deviceName; }
    // "HDMI", "DisplayPort", "Built-in", ... or "other(<code>)"; "?" without a device.
    const QString &transport() const { return m_transport; }
    bool hasVolumeControl() const { return m_hasVolumeControl; }
    // The sound goes over the display cable: "HDMI" or "DisplayPort".
    bool isTVOutput() const;
    // The names the device reads from the display it plays through (the monitor's name first),
    // for finding that display's screen; empty without a device.
    const QStringList &displayNames() const { return m_displayNames; }

    void refreshOutput();
    static QString transportName(quint32 code);
    static bool hasSettableVolume(const AudioDevices &devices, AudioDevices::DeviceID device);

signals:
    void deviceNameChanged();
    void transportChanged();
    void hasVolumeControlChanged();
    void displayNamesChanged();

private:
    void setFields(const QString &name, const QString &transport, bool volumeControl, const QStringList &displayNames);
    static void logServer(AudioDevices::ServerEvent event, const QString &reason);

    AudioDevices &m_devices;
    QString m_deviceName = QStringLiteral("?");
    QString m_transport = QStringLiteral("?");
    bool m_hasVolumeControl = false;
    QStringList m_displayNames;
};

} // namespace halvorane
