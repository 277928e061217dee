#include "Platform/KeychainChanges.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>

namespace halvorane {

namespace {
const QString secretsName = QStringLiteral("org.freedesktop.secrets");
} // namespace

// Never destroyed: its users keep it for the life of the process.
KeychainChanges &KeychainChanges::shared() {
    static KeychainChanges *changes = new KeychainChanges;
    return *changes;
}

KeychainChanges::KeychainChanges() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    auto *watcher = new QDBusServiceWatcher(secretsName, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &KeychainChanges::changed);
    // A collection's Locked property, among others, changed: the service announces it so.
    bus.connect(secretsName, QString(), QStringLiteral("org.freedesktop.Secret.Service"),
                QStringLiteral("CollectionChanged"), this, SIGNAL(changed()));
}

} // namespace halvorane
