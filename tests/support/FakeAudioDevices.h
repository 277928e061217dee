/*
 * Answers audio queries straight from public fields that the test fills in, so a change shows at
 * the next query. Listeners are stored and called synchronously, inside changeDefault or
 * serverEvent, in the order they were added.
 */
#pragma once
// An output device the test describes element by element; `changeDefault` sends the notice and
// `serverEvent` reports the sound server going or coming.

#include "Platform/AudioDevices.h"

#include <QList>
#include <map>

namespace halvorane::test {

class FakeAudioDevices : public AudioDevices {
public:
    struct Device {
        std::optional<QString> name;
        // With {0: true, 1: nullopt}, element 1 has a volume but its settable query fails, while
        // element 2 has none. isVolumeSettable gives nullopt for both; hasVolume tells them apart.
        std::optional<quint32> transport;
        // element -> settable (absent: the element has no volume property; nullopt value: query fails)
        std::map<int, std::optional<bool>> volume;
        QStringList displayNames = {};
    };

    bool ready = true;
    std::optional<DeviceID> current;
    std::map<DeviceID, Device> devices;
    int listenerStatus = 0;
    QList<std::function<void()>> listeners;
    QList<ServerListener> serverListeners;

    bool isReady() const override { return ready; }
    std::optional<DeviceID> defaultOutputDevice() const override { return current; }
    std::optional<QString> name(DeviceID device) const override { return find(device).name; }
    QStringList displayNames(DeviceID device) const override { return find(device).displayNames; }
    std::optional<quint32> transportType(DeviceID device) const override { return find(device).transport; }
    bool hasVolume(DeviceID device, int element) const override { return find(device).volume.count(element) > 0; }
    std::optional<bool> isVolumeSettable(DeviceID device, int element) const override {
        const Device &d = find(device);
        const auto it = d.volume.find(element);
        return it == d.volume.end() ? std::nullopt : it->second;
    }
    int addDefaultOutputListener(std::function<void()> listener) override {
        // A nonzero listenerStatus plays a failed registration: the listener is dropped and
        // changeDefault will not reach it.
        if (listenerStatus == 0)
            listeners.append(std::move(listener));
        return listenerStatus;
    }
    void addServerListener(ServerListener listener) override { serverListeners.append(std::move(listener)); }

    // The state is set before the listeners run, so one that queries from its callback sees the
    // new device.
    void changeDefault(std::optional<DeviceID> device) {
        ready = true;
        current = device;
        for (const auto &listener : listeners)
            listener();
    }
    // Leaves ready and current alone; set them first if listeners should find them changed.
    void serverEvent(ServerEvent event, const QString &reason = {}) {
        for (const auto &listener : serverListeners)
            listener(event, reason);
    }

private:
    const Device &find(DeviceID device) const {
        // An unknown device reads as one with no name, transport or volume. It is static so that
        // the returned reference stays valid.
        static const Device none;
        const auto it = devices.find(device);
        return it == devices.end() ? none : it->second;
    }
};

} // namespace halvorane::test
