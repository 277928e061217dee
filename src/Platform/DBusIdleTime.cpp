/*
 * Turns a blocking D-Bus call into a number of idle seconds. The two factories differ just in the
 * address they fill in. Both public readers go through the same query, which reports a failure as
 * an absent value, and each gives that absence its own meaning. Nothing is kept between reads, so
 * each one costs a new call.
 */
#include "Platform/DBusIdleTime.h"

#include <QDBusMessage>
#include <limits>

namespace halvorane {

DBusIdleTime::DBusIdleTime(QDBusConnection bus, QString service, QString path, QString interface, QString method,
                           std::chrono::milliseconds timeout)
    : m_bus(std::move(bus)), m_service(std::move(service)), m_path(std::move(path)), m_interface(std::move(interface)),
      m_method(std::move(method)), m_timeout(timeout) {}

std::unique_ptr<DBusIdleTime> DBusIdleTime::mutter(QDBusConnection bus) {
    return std::make_unique<DBusIdleTime>(std::move(bus), QStringLiteral("org.gnome.Mutter.IdleMonitor"),
                                          QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core"),
                                          QStringLiteral("org.gnome.Mutter.IdleMonitor"),
                                          QStringLiteral("GetIdletime"));
}

std::unique_ptr<DBusIdleTime> DBusIdleTime::screenSaver(QDBusConnection bus) {
    return std::make_unique<DBusIdleTime>(
        std::move(bus), QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
        QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("GetSessionIdleTime"));
}

// Infinity is greater than any finite idle time, so a silent service passes a caller's "idle for
// at least" test.
double DBusIdleTime::idleSeconds() const { return ask().value_or(std::numeric_limits<double>::infinity()); }

bool DBusIdleTime::answers() const { return ask().has_value(); }

// Mutter answers an unsigned 64-bit count, the screen saver a 32-bit one; both in milliseconds.
std::optional<double> DBusIdleTime::ask() const {
    if (!m_bus.isConnected())
        return std::nullopt;
    // Blocks without running the event loop; a time-out comes back as an error message, which the
    // type check below turns into no value.
    const QDBusMessage reply = m_bus.call(QDBusMessage::createMethodCall(m_service, m_path, m_interface, m_method),
                                          QDBus::Block, int(m_timeout.count()));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
        return std::nullopt;
    const QVariant milliseconds = reply.arguments().constFirst();
    if (milliseconds.typeId() != QMetaType::ULongLong && milliseconds.typeId() != QMetaType::UInt)
        return std::nullopt;
    // The 64-bit conversion serves both accepted widths: 1500 becomes 1.5.
    return double(milliseconds.toULongLong()) / 1000.0;
}

} // namespace halvorane
