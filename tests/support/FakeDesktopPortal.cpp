/*
 * Serves one stored colour scheme to readers on the session bus and announces each change with a
 * signal. A client can reach the object only after registerOnBus() has succeeded. Read() and
 * setColorScheme() share m_colorScheme, which is stored before the signal goes out, so a client
 * that reads in answer to the signal gets the value it carried.
 */
#include "support/FakeDesktopPortal.h"

#include <QDBusConnectionInterface>

namespace halvorane::test {

namespace {
const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
const QString appearance = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");
} // namespace

FakeDesktopPortal::FakeDesktopPortal(uint colorScheme)
    : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("halvorane-fake-portal"))),
      m_colorScheme(colorScheme) {
    qRegisterMetaType<QDBusVariant>(); // before the bus relays the signal that carries one
}

FakeDesktopPortal::~FakeDesktopPortal() {
    m_bus.unregisterObject(path);
    m_bus.unregisterService(service);
    QDBusConnection::disconnectFromBus(m_bus.name());
}

bool FakeDesktopPortal::registerOnBus() {
    // The object is exported before the name is taken, so a client that waits for the name finds
    // the object in place.
    return m_bus.isConnected() &&
           m_bus.registerObject(path, this, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) &&
           m_bus.registerService(service);
}

void FakeDesktopPortal::setColorScheme(uint colorScheme) {
    m_colorScheme = colorScheme;
    emit SettingChanged(appearance, colorSchemeKey, QDBusVariant(colorScheme));
}

QDBusVariant FakeDesktopPortal::Read(const QString &nameSpace, const QString &key) {
    // Counted before the check, so reads of other settings count too.
    ++m_reads;
    if (nameSpace != appearance || key != colorSchemeKey) {
        sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                       QStringLiteral("Requested setting not found"));
        // The error reply has already been sent, so this value does not reach the caller.
        return {};
    }
    return QDBusVariant(QVariant::fromValue(QDBusVariant(m_colorScheme)));
}

} // namespace halvorane::test
