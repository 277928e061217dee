/*
 * Puts the screen-saver and login services on private session-bus connections, where Qt exposes
 * each object's slots, signals and properties as D-Bus members. A test constructs a fake, calls
 * registerOnBus and then drives it; calls from the bus land in slots that record them in public
 * fields. The destructors undo the registrations before letting the connection go.
 */
#include "support/FakeSessionServices.h"

#include <QDBusMessage>

namespace halvorane::test {

namespace {
const QString screenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString login1Path = QStringLiteral("/org/freedesktop/login1");
const QString ourSession = QStringLiteral("/org/freedesktop/login1/session/_1");
const QString otherSession = QStringLiteral("/org/freedesktop/login1/session/_2");
constexpr auto exported =
    QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals | QDBusConnection::ExportAllProperties;
} // namespace

FakeScreenSaverService::FakeScreenSaverService(const QString &connectionName)
    : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName)) {}

FakeScreenSaverService::~FakeScreenSaverService() {
    m_bus.unregisterObject(screenSaverPath);
    m_bus.unregisterService(QStringLiteral("org.freedesktop.ScreenSaver"));
    // Frees the connection name in Qt's table, so that a later fake using the same name opens a
    // connection of its own.
    QDBusConnection::disconnectFromBus(m_bus.name());
}

bool FakeScreenSaverService::registerOnBus() {
    // The object goes up before the name, so a client that waits for the name can call at once.
    return m_bus.isConnected() && m_bus.registerObject(screenSaverPath, this, exported) &&
           m_bus.registerService(QStringLiteral("org.freedesktop.ScreenSaver"));
}

void FakeScreenSaverService::releaseName() { m_bus.unregisterService(QStringLiteral("org.freedesktop.ScreenSaver")); }

uint FakeScreenSaverService::Inhibit(const QString &application, const QString &reason) {
    inhibits.append(application + QLatin1Char(' ') + reason);
    // Cookies count up from 41: the first two calls answer 41 and 42, which a test can look for in
    // uninhibits.
    return m_nextCookie++;
}

void FakeScreenSaverService::UnInhibit(uint cookie) { uninhibits.append(cookie); }

FakeLogin1::FakeLogin1()
    : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("halvorane-fake-login1"))) {}

FakeLogin1::~FakeLogin1() {
    m_bus.unregisterObject(ourSession);
    m_bus.unregisterObject(otherSession);
    m_bus.unregisterObject(login1Path);
    m_bus.unregisterService(QStringLiteral("org.freedesktop.login1"));
    QDBusConnection::disconnectFromBus(m_bus.name());
}

bool FakeLogin1::registerOnBus() {
    return m_bus.isConnected() && m_bus.registerObject(login1Path, this, exported) &&
           m_bus.registerObject(ourSession, &ours, exported) && m_bus.registerObject(otherSession, &others, exported) &&
           m_bus.registerService(QStringLiteral("org.freedesktop.login1"));
}

void FakeLogin1::announceLockedHint(const FakeLogin1Session &session, bool locked) {
    QDBusMessage signal = QDBusMessage::createSignal(&session == &ours ? ourSession : otherSession,
                                                     QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    // The empty list stands for invalidated properties. The session's lockedHint field is left
    // alone, so a test that also expects reads to change sets it itself.
    signal << QStringLiteral("org.freedesktop.login1.Session") << QVariantMap{{QStringLiteral("LockedHint"), locked}}
           << QStringList();
    m_bus.send(signal);
}

QDBusObjectPath FakeLogin1::GetSessionByPID(uint) {
    ++sessionLookups;
    return QDBusObjectPath(ourSession);
}

} // namespace halvorane::test
