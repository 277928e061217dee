/*
 * Keeps a cached count of CEC adapters current by counting again on Qt's screen signals or on
 * request. A new count is compared with the cached one, and only a difference is signalled, logged
 * and passed to the callback.
 */
#include "AppShell/CECSupport.h"

#include "CoreKit/LogChannel.h"
#include "DisplayCEC/CECMonitor.h"

#include <QGuiApplication>
#include <QScreen>

namespace halvorane {

CECSupport::CECSupport(const CECDevices &devices, QObject *parent)
    : QObject(parent), m_devices(devices), m_hardwareCount(CECHardware::countAndLog(devices)) {
    // The screen configuration: a screen added or removed, or one changing its geometry.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::screenAdded, this, [this](QScreen *screen) {
            observeScreen(screen);
            refreshHardwareCount();
        });
        connect(app, &QGuiApplication::screenRemoved, this, &CECSupport::refreshHardwareCount);
        connect(app, &QGuiApplication::primaryScreenChanged, this, &CECSupport::refreshHardwareCount);
        // Screens already present raise no screenAdded, so they are observed here.
        for (QScreen *screen : QGuiApplication::screens())
            observeScreen(screen);
    }
}

void CECSupport::observeScreen(QScreen *screen) {
    connect(screen, &QScreen::geometryChanged, this, &CECSupport::refreshHardwareCount);
}

void CECSupport::refreshHardwareCount() {
    const std::optional<int> count = CECHardware::count(m_devices);
    // Compared as optionals, so going from unreadable to 0 is a change too.
    if (count == m_hardwareCount)
        return;
    // Stored before anyone is told, so listeners reading hardwareCount() get the new value.
    m_hardwareCount = count;
    emit hardwareCountChanged();
    LogChannel::ui().info(QStringLiteral("CEC hardware changed: count=") +
                          (count ? QString::number(*count) : QStringLiteral("unreadable")));
    if (onChange)
        onChange(countsAsPresent(count));
}

} // namespace halvorane
