/*
 * Finds the name of the program in front, by the means the session offers. On X11 the root
 * window's active-window property leads to a window, whose class hint gives the name. On sway the
 * whole window tree is requested over IPC and searched for the focused window. Other Wayland
 * desktops get an implementation that knows nothing. No state is kept between calls, so each
 * answer is read afresh.
 */
#include "Platform/FrontApplication.h"

#include "Platform/DisplayServer.h"
#include "Platform/SwayIPC.h"
#include "Platform/X11Connection.h"

#include <QJsonArray>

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
        // Asks for one 32-bit item from offset 0; type, format and count are tested before the
        // data is read, since a property may hold something else.
        if (XGetWindowProperty(x->display(), x->rootWindow(), property, 0, 1, False, XA_WINDOW, &type, &format, &count,
                               &after, &data) == Success &&
            type == XA_WINDOW && format == 32 && count == 1) {
            // Xlib delivers format 32 items as unsigned long, also where that is 64 bits wide.
            const Window found = *reinterpret_cast<const unsigned long *>(data);
            // Window managers write None when no window is active.
            if (found != None)
                window = found;
        }
    });
    // Freed outside the test, because Xlib may also allocate data for a property of the wrong
    // type.
    if (data)
        XFree(data);
    return window;
}

} // namespace

const FrontApplication &FrontApplication::system() {
    static const X11FrontApplication x11;
    static const SwayFrontApplication sway;
    static const UnknownFrontApplication unknown;
    // All three objects exist whatever the session is; the choice between them is made again at
    // each call.
    if (!DisplayServer::isWayland())
        return x11;
    return SwayIPC::socketPath() ? static_cast<const FrontApplication &>(sway) : unknown;
}

std::optional<QString> X11FrontApplication::identifier() const {
    X11Connection *x = X11Connection::shared();
    if (!x)
        return std::nullopt;
    const std::optional<Window> window = activeWindow(x);
    if (!window)
        return std::nullopt;
    // Zeroed, so that the releases below skip both names when the call fails.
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

std::optional<QString> SwayFrontApplication::identifier() const {
    const SwayIPC::Reply reply = SwayIPC::request(SwayIPC::getTree, {});
    if (!reply.document || !reply.document->isObject())
        return std::nullopt;
    return focusedName(reply.document->object());
}

// Depth first through tiled and floating children; the tree is as deep as the user's nesting.
std::optional<QString> SwayFrontApplication::focusedName(const QJsonObject &tree) {
    // Workspaces and outputs can have the focus too but carry no pid; the search goes on into
    // their children.
    if (tree.value(QLatin1String("focused")).toBool() && tree.contains(QLatin1String("pid"))) {
        const QString appId = tree.value(QLatin1String("app_id")).toString();
        if (!appId.isEmpty())
            return appId;
        const QJsonObject properties = tree.value(QLatin1String("window_properties")).toObject();
        const QString className = properties.value(QLatin1String("class")).toString();
        const QString instance = properties.value(QLatin1String("instance")).toString();
        if (!className.isEmpty() || !instance.isEmpty())
            return className.isEmpty() ? instance : className;
        // The focused window is found but nameless: the search ends in this branch with no name.
        return std::nullopt;
    }
    // Tiled children come before floating ones, and the first name found ends the search.
    for (const char *children : {"nodes", "floating_nodes"})
        for (const QJsonValue &child : tree.value(QLatin1String(children)).toArray())
            if (std::optional<QString> name = focusedName(child.toObject()))
                return name;
    return std::nullopt;
}

} // namespace halvorane
