#pragma once
// Choosing and pairing a TV on fakes: scripted driver probes, a Bonjour that finds nothing, the
// Android TV and LG pairing sessions the test answers for, listeners that make the ports of a
// loopback host answer, a keychain in memory, and volume controls that answer at once. Installed
// on a store, every choice stays on loopback (run such tests in a network namespace of their own).

#include "Platform/Keychain.h"
#include "TVKit/TVStore.h"
#include "support/FakeBonjour.h"
#include "support/FakeDriverProbes.h"
#include "support/FakePairingSessions.h"
#include "support/MemoryKeychain.h"

#include <QTcpServer>
#include <memory>
#include <vector>

namespace halvorane::test {

// Reads volume 12, not muted; takes every write.
class AnsweringVolumeControl : public VolumeControl {
public:
    QCoro::Task<qint64> readVolume() override { co_return 12; }
    QCoro::Task<> writeVolume(qint64) override { co_return; }
    QCoro::Task<bool> readMute() override { co_return false; }
    QCoro::Task<> writeMute(bool) override { co_return; }
};

// Reports volume 5, not muted, and takes every key.
class AnsweringKeyControl : public VolumeKeyControl {
public:
    QCoro::Task<KeyVolumeState> keyVolumeState() override { co_return KeyVolumeState{5, false, true}; }
    QCoro::Task<> stepVolume(bool) override { co_return; }
    QCoro::Task<> toggleMute() override { co_return; }
    void observeVolumeReports(ReportHandler) override {}
    QCoro::Task<> disconnect() override { co_return; }
};

class FakePairing {
public:
    FakePairing() { Keychain::setShared(&keychain); }
    ~FakePairing() { Keychain::setShared(nullptr); }
    FakePairing(const FakePairing &) = delete;
    FakePairing &operator=(const FakePairing &) = delete;

    static TVStore::MakeControl answeringControls() {
        return [](const TVIdentity &) { return std::make_shared<AnsweringVolumeControl>(); };
    }
    static TVStore::MakeKeyControl answeringKeyControls() {
        return [](const TVIdentity &) { return std::make_shared<AnsweringKeyControl>(); };
    }

    // The store identifies through the probes and pairs through the fake sessions.
    void install(TVStore &store) {
        store.setRelocationServices(bonjour, probes);
        store.setPairingFlows(pairingFlows(
            [this](const QString &host) {
                androidSessions.push_back(std::make_shared<FakeAndroidTVPairing>(host));
                return androidSessions.back();
            },
            [this](const QString &host) {
                lgSessions.push_back(std::make_shared<FakeLGSession>(host));
                return lgSessions.back();
            }));
    }
    // The ports answer at the loopback address (an LG TV: 3000; an Android TV: 6466 and 6467).
    void listen(const QString &address, const QList<quint16> &ports) {
        for (quint16 port : ports) {
            listeners.push_back(std::make_unique<QTcpServer>());
            listeners.back()->listen(QHostAddress(address), port);
        }
    }

    MemoryKeychain keychain;
    FakeDriverProbes probes;
    FakeBonjour bonjour;
    std::vector<std::shared_ptr<FakeAndroidTVPairing>> androidSessions;
    std::vector<std::shared_ptr<FakeLGSession>> lgSessions;

private:
    std::vector<std::unique_ptr<QTcpServer>> listeners;
};

} // namespace halvorane::test
