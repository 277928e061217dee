/*
 * Plays the desktop's tray host on the session bus. The watcher object lives in a thread of its
 * own and takes registrations there, while the test's thread reads the item list and sends clicks.
 * The two threads share that list, so it is read and extended under a mutex. registerOnBus()
 * relies on the thread the constructor starts, because it waits for work done in it.
 */
#include "support/FakeStatusNotifierWatcher.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace halvorane::test {

namespace {
const QString service = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString path = QStringLiteral("/StatusNotifierWatcher");
const QString itemPath = QStringLiteral("/StatusNotifierItem");
const QString connectionName = QStringLiteral("halvorane-fake-sni-watcher");

QDBusConnection bus() { return QDBusConnection(connectionName); }
} // namespace

FakeStatusNotifierWatcher::FakeStatusNotifierWatcher() : m_watcher(new Watcher) {
    // A named connection of its own keeps this traffic apart from the default session connection
    // of the same process.
    QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName);
    m_watcher->moveToThread(&m_thread);
    m_thread.start();
}

FakeStatusNotifierWatcher::~FakeStatusNotifierWatcher() {
    bus().unregisterObject(path);
    bus().unregisterService(service);
    QDBusConnection::disconnectFromBus(connectionName);
    // The thread has to end before the watcher is deleted, so that no slot is still running on it.
    m_thread.quit();
    m_thread.wait();
    delete m_watcher;
}

bool FakeStatusNotifierWatcher::registerOnBus() {
    // Registered from its own thread, where the bus makes the object's helpers.
    bool registered = false;
    // The lambda may capture locals by reference because this call blocks until it has run.
    QMetaObject::invokeMethod(
        m_watcher,
        [&] {
            QDBusConnection connection = bus();
            // The object is exported before the name is taken, so whoever sees the name appear
            // finds the object behind it.
            registered = connection.isConnected() &&
                         connection.registerObject(path, m_watcher,
                                                   QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                                       QDBusConnection::ExportAllProperties) &&
                         connection.registerService(service);
        },
        Qt::BlockingQueuedConnection);
    return registered;
}

QStringList FakeStatusNotifierWatcher::items() const { return m_watcher->items(); }

bool FakeStatusNotifierWatcher::activateLast(int x, int y) {
    const QStringList registered = items();
    if (registered.isEmpty())
        return false;
    const QString &item = registered.last();
    // ":1.42/StatusNotifierItem" splits at its first slash into the bus name ":1.42" and the path
    // "/StatusNotifierItem".
    const qsizetype slash = item.indexOf('/');
    QDBusMessage call = QDBusMessage::createMethodCall(
        item.left(slash), item.mid(slash), QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Activate"));
    call << x << y;
    return bus().send(call);
}

QStringList FakeStatusNotifierWatcher::Watcher::items() const {
    const QMutexLocker lock(&m_mutex);
    return m_items;
}

void FakeStatusNotifierWatcher::Watcher::RegisterStatusNotifierItem(const QString &serviceOrPath) {
    // An item names its bus name (its path is then the usual one) or its path on the caller's
    // connection.
    const QString item = serviceOrPath.startsWith('/') ? message().service() + serviceOrPath : serviceOrPath + itemPath;
    {
        const QMutexLocker lock(&m_mutex);
        m_items.append(item);
    }
    // Emitted after the lock is released: a directly called receiver that reads items() would
    // otherwise deadlock.
    emit StatusNotifierItemRegistered(item);
}

void FakeStatusNotifierWatcher::Watcher::RegisterStatusNotifierHost(const QString &) {
    emit StatusNotifierHostRegistered();
}

} // namespace halvorane::test
