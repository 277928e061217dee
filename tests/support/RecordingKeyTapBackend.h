#pragma once
// A key tap that records what it was asked and delivers the events the test sends.

#include "Platform/KeyTap.h"

#include <QStringList>

namespace halvorane::test {

class RecordingKeyTapBackend : public KeyTapBackend {
public:
    bool refusesTap = false;
    bool listenAccess = true;
    bool trusted = true;
    bool grantsRequests = false;
    bool hidAccess = false;
    bool listenProbe = true;
    QList<int> held;           // the key types another program holds
    bool followsSound = false; // stands for the tap that follows the sound output

    QStringList calls;
    std::optional<bool> installedListensOnly;

    bool createTap(bool listensOnly, Callback callback) override {
        calls << QStringLiteral("createTap(%1)").arg(listensOnly ? "listen" : "filter");
        if (refusesTap)
            return false;
        installedListensOnly = listensOnly;
        m_callback = std::move(callback);
        return true;
    }
    void removeTap() override {
        calls << QStringLiteral("removeTap");
        installedListensOnly.reset();
        m_callback = nullptr;
    }
    QList<int> heldKeyTypes() override { return held; }
    bool followsSoundOutput() const override { return followsSound; }
    bool listenEventAccess() override { return listenAccess; }
    bool isTrusted() override { return trusted; }
    bool requestListenEventAccess() override {
        calls << QStringLiteral("requestListenEventAccess");
        return grantsRequests;
    }
    bool requestTrust() override {
        calls << QStringLiteral("requestTrust");
        return grantsRequests;
    }
    bool requestHIDAccess() override {
        calls << QStringLiteral("requestHIDAccess");
        return hidAccess;
    }
    bool probeListenTap() override {
        calls << QStringLiteral("probeListenTap");
        return listenProbe;
    }

    bool isInstalled() const { return bool(m_callback); }
    // Sends one event through the installed tap; answers whether it was swallowed (false: no tap).
    bool send(quint32 type, const KeyTapEvent &event) {
        const Callback callback = m_callback;
        return callback && callback(type, event);
    }
    bool sendKey(int keyType, bool down, bool repeat = false) {
        return send(KeyTapEvent::systemDefined, KeyTapEvent::mediaKey(keyType, down, repeat));
    }

private:
    Callback m_callback;
};

} // namespace halvorane::test
