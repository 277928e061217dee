/*
 * Picks the display backend of the session and implements the X11 one on RandR and DPMS. Power
 * queries go from the extension check through one DPMSInfo read, from which the sleep and
 * power-saving answers are derived. Reconfiguration works by comparison: each RandR event leads to
 * a full scan of the outputs, which is set against the stored one, and the differences are emitted
 * as flags. Watching must be started once before any notice is sent, and its event handler is
 * taken off the shared connection when the object is destroyed.
 */
#include "Platform/Displays.h"

#include "Platform/CompositorPower.h"
#include "Platform/DisplayServer.h"
#include "Platform/WaylandConnection.h"
#include "Platform/WaylandDisplays.h"
#include "Platform/X11Connection.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/dpms.h>

namespace halvorane {

// The backend is chosen at the first call and stays, so the application object must exist by then;
// before that isWayland answers false and X11 would be taken for good.
Displays &Displays::system() {
    // Kept to the end of the process: a Wayland backend must not outlive the connection at exit.
    static Displays *displays = DisplayServer::isWayland()
                                    ? static_cast<Displays *>(new WaylandDisplays(CompositorPower::forWayland(
                                          QDBusConnection::sessionBus(), WaylandConnection::shared())))
                                    : new X11Displays;
    return *displays;
}

std::optional<QFuture<QString>> Displays::switchPower(bool) { return std::nullopt; }

X11Displays::X11Displays(QObject *parent) : Displays(parent) {}

X11Displays::~X11Displays() {
    // The handler captures this object, so it must not stay on the shared connection after it.
    if (m_handler)
        if (X11Connection *x = X11Connection::shared())
            x->removeHandler(m_handler);
}

Displays::PowerControl X11Displays::powerControl() const {
    X11Connection *x = X11Connection::shared();
    if (!x)
        return PowerControl::noDisplay;
    int eventBase = 0;
    int errorBase = 0;
    if (!DPMSQueryExtension(x->display(), &eventBase, &errorBase) || !DPMSCapable(x->display()))
        return PowerControl::noExtension;
    return PowerControl::available;
}

std::optional<X11Displays::PowerState> X11Displays::powerState() const {
    // Passing this check also proves that the shared connection exists, which the call below uses
    // without a test of its own.
    if (powerControl() != PowerControl::available)
        return std::nullopt;
    CARD16 level = DPMSModeOn;
    BOOL enabled = False;
    if (!DPMSInfo(X11Connection::shared()->display(), &level, &enabled))
        return std::nullopt;
    return PowerState{bool(enabled), level};
}

std::optional<bool> X11Displays::areAsleep() const {
    const std::optional<PowerState> state = powerState();
    if (!state)
        return std::nullopt;
    // The level counts only while DPMS is enabled: disabled with any level means awake.
    return state->enabled && state->level != DPMSModeOn;
}

std::optional<bool> X11Displays::isPowerSavingEnabled() const {
    const std::optional<PowerState> state = powerState();
    if (!state)
        return std::nullopt;
    return state->enabled;
}

bool X11Displays::disablePowerSaving() {
    if (powerControl() != PowerControl::available)
        return false;
    X11Connection *x = X11Connection::shared();
    // checked answers the X error code of the calls inside it, 0 for none.
    return x->checked([&] { DPMSDisable(x->display()); }) == 0;
}

int X11Displays::watchReconfiguration() {
    X11Connection *x = X11Connection::shared();
    // The error codes are -1 without a display, -2 without RandR, and otherwise the X error of the
    // selection; a repeated call answers 0 and adds no second handler.
    if (!x)
        return -1;
    if (m_handler)
        return 0;
    int errorBase = 0;
    if (!XRRQueryExtension(x->display(), &m_eventBase, &errorBase))
        return -2;
    // Events are selected before the first scan, so a change that comes in between still raises
    // one.
    const int error = x->checked([&] {
        XRRSelectInput(x->display(), x->rootWindow(),
                       RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
    });
    if (error)
        return error;
    // Fills the stored outputs as the baseline; with nothing stored before, it emits no signal.
    rescan();
    m_handler = x->addHandler([this](XEvent &event) {
        // Extension events are numbered from a base the server assigns: with a base of 89, type 89
        // is RRScreenChangeNotify (0) and 90 is RRNotify (1).
        const int type = event.type - m_eventBase;
        if (type != RRScreenChangeNotify && type != RRNotify)
            return false;
        // Brings Xlib's own record of the screen size up to date, which it does not do by itself.
        XRRUpdateConfiguration(&event);
        rescan();
        return true;
    });
    return 0;
}

quint32 X11Displays::changeFlags(const Output &before, const Output &after) {
    // Appearing or vanishing outweighs the rest: mode and position are not compared then. An
    // active output that gets a new mode and moves from x 0 to 1920 gives 0x8 | 0x2 = 0xa.
    if (before.active != after.active)
        return after.active ? DisplayChange::add : DisplayChange::remove;
    if (!after.active)
        return 0;
    quint32 flags = 0;
    if (before.mode != after.mode)
        flags |= DisplayChange::setMode;
    if (before.x != after.x || before.y != after.y)
        flags |= DisplayChange::moved;
    // Only the output that becomes primary is flagged, not the one that loses the role.
    if (before.primary != after.primary && after.primary)
        flags |= DisplayChange::setMain;
    return flags;
}

// Reads every output again and reports each one that changed; RandR's notices say only that
// something did.
void X11Displays::rescan() {
    X11Connection *x = X11Connection::shared();
    // The "Current" call reads what the server already knows, without the slow probing of the
    // hardware.
    XRRScreenResources *resources = XRRGetScreenResourcesCurrent(x->display(), x->rootWindow());
    if (!resources)
        return;
    const RROutput primary = XRRGetOutputPrimary(x->display(), x->rootWindow());
    QHash<unsigned long, Output> now;
    for (int i = 0; i < resources->noutput; ++i) {
        const RROutput id = resources->outputs[i];
        Output output;
        if (XRROutputInfo *info = XRRGetOutputInfo(x->display(), resources, id)) {
            output.active = info->connection == RR_Connected && info->crtc != 0;
            if (output.active)
                if (XRRCrtcInfo *crtc = XRRGetCrtcInfo(x->display(), resources, info->crtc)) {
                    output.mode = crtc->mode;
                    output.x = crtc->x;
                    output.y = crtc->y;
                    XRRFreeCrtcInfo(crtc);
                }
            output.primary = id == primary;
            XRRFreeOutputInfo(info);
        }
        // An output whose details could not be read is stored as inactive, so it counts as removed
        // if it was active.
        now.insert(id, output);
    }
    XRRFreeScreenResources(resources);
    // The new state is stored before any signal goes out; the loops work on local copies.
    const QHash<unsigned long, Output> before = std::exchange(m_outputs, now);
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        const quint32 flags = changeFlags(before.value(it.key()), it.value());
        if (flags && !before.isEmpty())
            emit reconfigured(quint32(it.key()), flags);
    }
    // Outputs that left the server's list altogether are not met in the loop above.
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        if (!now.contains(it.key()) && it.value().active)
            emit reconfigured(quint32(it.key()), DisplayChange::remove);
}

} // namespace halvorane
