#pragma once
// A discovery that sends nothing: it records being started and stopped, runs while started, and
// lists the devices and the problem the test gives it.

#include "TVKit/TVDiscovery.h"
#include "support/FakeBonjour.h"

namespace halvorane::test {

class FakeTVDiscovery : public TVDiscovery {
    Q_OBJECT
public:
    FakeTVDiscovery() : TVDiscovery(unusedBonjour()) {}

    int starts = 0;
    int stops = 0;

    void startDiscovery() override {
        ++starts;
        setIsRunning(true);
    }
    void stopDiscovery() override {
        ++stops;
        setIsRunning(false);
    }
    // The devices found, Bonjour ones and SSDP ones.
    void find(QList<Device> bonjour, QList<Device> ssdp = {}) {
        m_bonjourDevices = std::move(bonjour);
        m_ssdpDevices = std::move(ssdp);
        emit bonjourDevicesChanged();
        emit ssdpDevicesChanged();
    }
    void reportProblem(std::optional<QString> problem) { setProblem(std::move(problem)); }

private:
    static FakeBonjour &unusedBonjour() {
        static FakeBonjour bonjour;
        return bonjour;
    }
};

} // namespace halvorane::test
