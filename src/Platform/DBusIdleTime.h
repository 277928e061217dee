#pragma once
// Idle time from a desktop service on the session bus that answers the milliseconds since the last
// input: GNOME's idle monitor (Mutter) or KDE's screen saver. Each read is one call, bounded by a
// short time-out so that a service that does not answer cannot hold the caller.

#include "Platform/IdleTime.h"

#include <QDBusConnection>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

namespace halvorane {

class DBusIdleTime : public IdleTime {
public:
    static constexpr std::chrono::milliseconds defaultTimeout{250};

    DBusIdleTime(QDBusConnection bus, QString service, QString path, QString interface, QString method,
                 std::chrono::milliseconds timeout = defaultTimeout);

    // org.gnome.Mutter.IdleMonitor's GetIdletime of its core monitor (all input devices).
    static std::unique_ptr<DBusIdleTime> mutter(QDBusConnection bus);
    // org.freedesktop.ScreenSaver's GetSessionIdleTime (KDE's screen locker answers it).
    static std::unique_ptr<DBusIdleTime> screenSaver(QDBusConnection bus);

    // +infinity when the service does not answer a number.
    double idleSeconds() const override;
    // Whether the service answers now: the desktop has it.
    bool answers() const;

private:
    std::optional<double> ask() const;

    QDBusConnection m_bus;
    QString m_service;
    QString m_path;
    QString m_interface;
    QString m_method;
    std::chrono::milliseconds m_timeout;
};

} // namespace halvorane
