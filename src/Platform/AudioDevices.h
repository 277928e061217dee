#pragma once
// The sound server's output devices as the sound-output watcher reads them: the default output
// device, its name, transport (a four-character code) and whether its volume can be set, and a
// notice when the default output device changes. Reads are immediate and run on the main thread.

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace halvorane {

// Transport-type codes of output devices.
namespace AudioTransport {
constexpr quint32 fourCC(const char (&code)[5]) {
    return quint32(quint8(code[0])) << 24 | quint32(quint8(code[1])) << 16 | quint32(quint8(code[2])) << 8 |
           quint32(quint8(code[3]));
}
constexpr quint32 hdmi = fourCC("hdmi");
constexpr quint32 displayPort = fourCC("dprt");
constexpr quint32 builtIn = fourCC("bltn");
constexpr quint32 usb = fourCC("usb ");
constexpr quint32 bluetooth = fourCC("blue");
constexpr quint32 bluetoothLE = fourCC("blea");
constexpr quint32 airPlay = fourCC("airp");
constexpr quint32 aggregate = fourCC("grup");
constexpr quint32 virtualDevice = fourCC("virt");
} // namespace AudioTransport

class AudioDevices {
public:
    using DeviceID = quint32; // 0: no device

    // What became of the sound server: not reached since the start, lost after it was reached,
    // or reached again after either.
    enum class ServerEvent { unreachable, lost, reached };
    using ServerListener = std::function<void(ServerEvent event, const QString &reason)>;

    virtual ~AudioDevices() = default;

    // Whether the default output device has been read at least once: until then it is unknown,
    // not absent.
    virtual bool isReady() const = 0;
    // The default output device; absent when there is none (or no sound server).
    virtual std::optional<DeviceID> defaultOutputDevice() const = 0;
    virtual std::optional<QString> name(DeviceID device) const = 0;
    // The names the device reads from the display it plays through (the monitor's name from the
    // HDMI ELD, the active port's description), most telling first; empty when it reads none.
    virtual QStringList displayNames(DeviceID device) const = 0;
    virtual std::optional<quint32> transportType(DeviceID device) const = 0;
    // The output volume of one element (0: main, 1: first channel): present, and settable.
    virtual bool hasVolume(DeviceID device, int element) const = 0;
    virtual std::optional<bool> isVolumeSettable(DeviceID device, int element) const = 0;
    // Calls the listener on the main thread each time the default output device changes; answers 0 or
    // the sound server's error code when no notice can be had.
    virtual int addDefaultOutputListener(std::function<void()> listener) = 0;
    // Calls the listener on the main thread when the sound server cannot be reached or is lost
    // (with the reason), and when it is reached again after that; a listener added while the
    // server is away is told so at once.
    virtual void addServerListener(ServerListener listener) = 0;

    static AudioDevices &system();
};

} // namespace halvorane
