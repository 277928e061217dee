#pragma once
// Displays whose power control, sleep and power-saving state the test sets; reconfigurations are
// sent by hand. Given switch results, they switch the displays themselves (as a Wayland
// compositor does), answering those results in turn.

#include "Platform/Displays.h"

#include <QStringList>

namespace halvorane::test {

class FakeDisplays : public Displays {
    Q_OBJECT
public:
    PowerControl control = PowerControl::available;
    std::optional<bool> asleep = false;
    std::optional<bool> powerSaving = true;
    int watchResult = 0;
    int watchCalls = 0;
    QStringList switchResults;
    QList<bool> switches; // `on` of each switch asked for

    PowerControl powerControl() const override { return control; }
    std::optional<bool> areAsleep() const override { return asleep; }
    std::optional<bool> isPowerSavingEnabled() const override { return powerSaving; }
    // As the server does: disabling turns the displays on.
    bool disablePowerSaving() override {
        powerSaving = false;
        asleep = false;
        return true;
    }
    int watchReconfiguration() override {
        ++watchCalls;
        return watchResult;
    }

    std::optional<QFuture<QString>> switchPower(bool on) override {
        if (switchResults.isEmpty())
            return std::nullopt;
        switches.append(on);
        return QtFuture::makeReadyFuture(switchResults.takeFirst());
    }

    void change(quint32 display, quint32 flags) { emit reconfigured(display, flags); }
};

} // namespace halvorane::test
