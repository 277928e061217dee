/*
 * Collects the URIs that clients pass to ShowItems over the session bus, once registerOnBus() has
 * exported the object and taken the name.
 */
#include "support/FakeFileManager.h"

namespace halvorane::test {

namespace {
const QString service = QStringLiteral("org.freedesktop.FileManager1");
const QString path = QStringLiteral("/org/freedesktop/FileManager1");
} // namespace

FakeFileManager::FakeFileManager()
    : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("halvorane-fake-file-manager"))) {
}

FakeFileManager::~FakeFileManager() {
    m_bus.unregisterObject(path);
    m_bus.unregisterService(service);
    QDBusConnection::disconnectFromBus(m_bus.name());
}

bool FakeFileManager::registerOnBus() {
    // Only slots are exported, so itemsShown stays inside the process.
    return m_bus.isConnected() && m_bus.registerObject(path, this, QDBusConnection::ExportAllSlots) &&
           m_bus.registerService(service);
}

void FakeFileManager::ShowItems(const QStringList &uris, const QString &) {
    // Appended before the signal, so a slot already sees the new items.
    m_shown += uris;
    emit itemsShown();
}

} // namespace halvorane::test
