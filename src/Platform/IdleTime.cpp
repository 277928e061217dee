#include "Platform/IdleTime.h"

#include "Platform/X11Connection.h"

#include <limits>

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace halvorane {

const IdleTime &IdleTime::system() {
    static const X11IdleTime idle;
    return idle;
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
    return double(info.idle) / 1000.0;
}

} // namespace halvorane
