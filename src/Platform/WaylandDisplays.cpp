/*
 * Reports screens that join or leave a Wayland session and passes power requests to the
 * compositor's power object. watchReconfiguration fills the table of output ids, and Qt's screen
 * signals keep it current from then on. Without a power object, the sleep state reads as unknown
 * and switchPower declines.
 */
#include "Platform/WaylandDisplays.h"

#include "Platform/CompositorPower.h"

#include <QGuiApplication>
#include <QScreen>
#include <qpa/qplatformnativeinterface.h>

#include <wayland-client.h>

namespace halvorane {

WaylandDisplays::WaylandDisplays(std::unique_ptr<CompositorPower> power, QObject *parent)
    : Displays(parent), m_power(std::move(power)) {}

// Defined here, where CompositorPower is a complete type, because the unique_ptr needs that to
// delete it.
WaylandDisplays::~WaylandDisplays() = default;

Displays::PowerControl WaylandDisplays::powerControl() const {
    return m_power ? PowerControl::available : PowerControl::noCompositorSupport;
}

std::optional<bool> WaylandDisplays::areAsleep() const { return m_power ? m_power->areAsleep() : std::nullopt; }

std::optional<bool> WaylandDisplays::isPowerSavingEnabled() const { return std::nullopt; }

bool WaylandDisplays::disablePowerSaving() { return false; }

int WaylandDisplays::watchReconfiguration() {
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return -1;
    if (m_watching)
        return 0;
    m_watching = true;
    // Screens already present are recorded without a signal, so that their later removal finds an
    // id.
    for (QScreen *screen : QGuiApplication::screens())
        screenAdded(screen);
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this](QScreen *screen) {
        screenAdded(screen);
        emit reconfigured(m_screens.value(screen), DisplayChange::add);
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &WaylandDisplays::screenRemoved);
    return 0;
}

std::optional<QFuture<QString>> WaylandDisplays::switchPower(bool on) {
    if (!m_power)
        return std::nullopt;
    // The sense is reversed here: switchPower(true) becomes setAsleep(false).
    return m_power->setAsleep(!on);
}

// A screen is named by its wl_output's object id, read while the screen is there.
void WaylandDisplays::screenAdded(QScreen *screen) {
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    auto *output = native ? static_cast<wl_proxy *>(native->nativeResourceForScreen("output", screen)) : nullptr;
    m_screens.insert(screen, output ? wl_proxy_get_id(output) : 0);
}

void WaylandDisplays::screenRemoved(QScreen *screen) {
    // The id comes from the table, as the output may no longer be there to ask; take also drops
    // the entry.
    emit reconfigured(m_screens.take(screen), DisplayChange::remove);
}

} // namespace halvorane
