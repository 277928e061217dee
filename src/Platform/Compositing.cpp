/*
 * Answers directly for Wayland; otherwise asks the X server for the owner of the compositing
 * manager's selection, keeping no result.
 */
#include "Platform/Compositing.h"

#include "Platform/DisplayServer.h"
#include "Platform/X11Connection.h"

#include <QByteArray>

#include <X11/Xlib.h>

namespace halvorane::Compositing {

bool isRunning() {
    if (DisplayServer::isWayland())
        return true;
    X11Connection *x = X11Connection::shared();
    if (!x)
        return false;
    Display *display = x->display();
    // The default screen 0 gives "_NET_WM_CM_S0".
    const QByteArray selection = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(display));
    return XGetSelectionOwner(display, XInternAtom(display, selection.constData(), False)) != None;
}

} // namespace halvorane::Compositing
