#pragma once
// The displays of a Wayland session.

#include "Platform/Displays.h"

#include <memory>

class QScreen;

namespace halvorane {

class CompositorPower;

// A Wayland session: displays appear and go as Qt's screens do (reported as "add" and "remove",
// each by its wl_output's object id); power through the compositor's own interface, when it has
// one. The compositors tell nothing of a power-saving setting.
class WaylandDisplays : public Displays {
    Q_OBJECT
public:
    explicit WaylandDisplays(std::unique_ptr<CompositorPower> power, QObject *parent = nullptr);
    ~WaylandDisplays() override;

    PowerControl powerControl() const override;
    std::optional<bool> areAsleep() const override;
    std::optional<bool> isPowerSavingEnabled() const override;
    bool disablePowerSaving() override;
    int watchReconfiguration() override;
    std::optional<QFuture<QString>> switchPower(bool on) override;

private:
    void screenAdded(QScreen *screen);
    void screenRemoved(QScreen *screen);

    std::unique_ptr<CompositorPower> m_power;
    bool m_watching = false;
    QHash<QScreen *, quint32> m_screens;
};

} // namespace halvorane
