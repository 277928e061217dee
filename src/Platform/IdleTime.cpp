/*
 * Chooses one source of idle time for the whole process and reads the X11 counter itself. On
 * Wayland the sources are tried in order and the first that works is kept; where none can answer,
 * the result is infinity instead of an error, which counts as longer than any finite limit.
 */
#include "Platform/IdleTime.h"

#include "Platform/DBusIdleTime.h"
#include "Platform/DisplayServer.h"
#include "Platform/WaylandConnection.h"
#include "Platform/WaylandIdleTime.h"
#include "Platform/X11Connection.h"

#include <limits>

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace halvorane {

const IdleTime &IdleTime::system() {
    // Kept to the end of the process: a Wayland source must not outlive the connection at exit.
    static const IdleTime *idle = DisplayServer::isWayland()
                                      ? forWayland(QDBusConnection::sessionBus(), WaylandConnection::shared()).release()
                                      : new X11IdleTime;
    return *idle;
}

std::unique_ptr<IdleTime> IdleTime::forWayland(QDBusConnection session, WaylandConnection *wayland) {
    // A service that does not answer is destroyed before the next is tried, so only the chosen one
    // lives on.
    for (auto service : {&DBusIdleTime::mutter, &DBusIdleTime::screenSaver})
        if (std::unique_ptr<DBusIdleTime> idle = service(session); idle->answers())
            return idle;
    if (wayland)
        if (std::unique_ptr<WaylandIdleTime> idle = WaylandIdleTime::create(*wayland))
            return idle;
    return std::make_unique<UnknownIdleTime>();
}

double X11IdleTime::idleSeconds() const {
    X11Connection *x = X11Connection::shared();
    int eventBase = 0;
    int errorBase = 0;
    if (!x || !XScreenSaverQueryExtension(x->display(), &eventBase, &errorBase))
        return std::numeric_limits<double>::infinity();
    XScreenSaverInfo info{};
    if (!XScreenSaverQueryInfo(x->display(), x->rootWindow(), &info))
        return std::numeric_limits<double>::infinity();
    // The extension counts milliseconds: 2500 gives 2.5.
    return double(info.idle) / 1000.0;
}

double UnknownIdleTime::idleSeconds() const { return std::numeric_limits<double>::infinity(); }

} // namespace halvorane
