#include "Platform/FrontApplication.h"

#include "Platform/X11Connection.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace halvorane {

namespace {

std::optional<Window> activeWindow(X11Connection *x) {
    const Atom property = XInternAtom(x->display(), "_NET_ACTIVE_WINDOW", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    std::optional<Window> window;
    x->checked([&] {
        if (XGetWindowProperty(x->display(), x->rootWindow(), property, 0, 1, False, XA_WINDOW, &type, &format, &count,
                               &after, &data) == Success &&
            type == XA_WINDOW && format == 32 && count == 1) {
            const Window found = *reinterpret_cast<const unsigned long *>(data);
            if (found != None)
                window = found;
        }
    });
    if (data)
        XFree(data);
    return window;
}

} // namespace

const FrontApplication &FrontApplication::system() {
    static const X11FrontApplication front;
    return front;
}

std::optional<QString> X11FrontApplication::identifier() const {
    X11Connection *x = X11Connection::shared();
    if (!x)
        return std::nullopt;
    const std::optional<Window> window = activeWindow(x);
    if (!window)
        return std::nullopt;
    XClassHint hint{};
    std::optional<QString> name;
    // The window may be gone by now: its error is caught.
    x->checked([&] {
        if (XGetClassHint(x->display(), *window, &hint)) {
            const QString className = QString::fromLocal8Bit(hint.res_class);
            const QString instance = QString::fromLocal8Bit(hint.res_name);
            if (!className.isEmpty() || !instance.isEmpty())
                name = className.isEmpty() ? instance : className;
        }
    });
    if (hint.res_class)
        XFree(hint.res_class);
    if (hint.res_name)
        XFree(hint.res_name);
    return name;
}

} // namespace halvorane
