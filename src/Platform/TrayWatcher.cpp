/*
 * Two sources feed one state: owner changes of a session bus name, and X events about the tray
 * selection. Each passes its new finding to setState together with the other's last value, so
 * neither overwrites the other. The signal goes out only when the combined answer flips.
 */
#include "Platform/TrayWatcher.h"

#include "Platform/X11Connection.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include <X11/Xlib.h>

namespace halvorane {

namespace {
const QString statusNotifierWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
} // namespace

TrayWatcher::TrayWatcher(QObject *parent)
    : QObject(parent),
      m_busWatcher(statusNotifierWatcher, QDBusConnection::sessionBus(), QDBusServiceWatcher::WatchForOwnerChange) {
    connect(&m_busWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &owner) {
                setState(!owner.isEmpty(), m_xembedManager);
            });
    // Stored directly, since the watcher reports only later changes.
    const QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    m_hasStatusNotifierHost = bus && bus->isServiceRegistered(statusNotifierWatcher).value();

    X11Connection *x = X11Connection::shared();
    // Without X, m_handler stays 0 and the bus alone decides.
    if (!x)
        return;
    Display *display = x->display();
    const QByteArray selection = "_NET_SYSTEM_TRAY_S" + QByteArray::number(DefaultScreen(display));
    m_selection = XInternAtom(display, selection.constData(), False);
    m_managerMessage = XInternAtom(display, "MANAGER", False);
    // The root window's structure events carry the MANAGER message; the mask adds to the others.
    XWindowAttributes root;
    XGetWindowAttributes(display, x->rootWindow(), &root);
    XSelectInput(display, x->rootWindow(), root.your_event_mask | StructureNotifyMask);
    m_handler = x->addHandler([this](XEvent &event) {
        // A MANAGER message names the selection taken in its second data item; those for other
        // selections are ignored.
        if (event.type == ClientMessage && event.xclient.message_type == m_managerMessage &&
            static_cast<unsigned long>(event.xclient.data.l[1]) == m_selection)
            watchXEmbedManager();
        else if (event.type == DestroyNotify && m_xembedManager != 0 && event.xdestroywindow.window == m_xembedManager)
            watchXEmbedManager();
        return false;
    });
    watchXEmbedManager();
}

// The handler captures this object, so it must not outlive it.
TrayWatcher::~TrayWatcher() {
    if (X11Connection *x = X11Connection::shared(); x && m_handler)
        x->removeHandler(m_handler);
}

// Needs an X connection: it is called only after the constructor has found one. With no owner the
// manager is None, which is 0, and clears the XEmbed side.
void TrayWatcher::watchXEmbedManager() {
    X11Connection *x = X11Connection::shared();
    Display *display = x->display();
    unsigned long manager = 0;
    // The manager may go between the two requests: its window's structure events tell when it goes.
    x->checked([&] {
        manager = XGetSelectionOwner(display, m_selection);
        if (manager != None)
            XSelectInput(display, manager, StructureNotifyMask);
    });
    setState(m_hasStatusNotifierHost, manager);
}

// When the bus host goes while an XEmbed tray remains, the answer stays true and no signal is
// sent.
void TrayWatcher::setState(bool statusNotifierHost, unsigned long xembedManager) {
    const bool was = isAvailable();
    m_hasStatusNotifierHost = statusNotifierHost;
    m_xembedManager = xembedManager;
    if (isAvailable() != was)
        emit availabilityChanged(isAvailable());
}

} // namespace halvorane
