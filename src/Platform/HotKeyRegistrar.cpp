/*
 * Picks the source of global shortcuts for the running display server and implements the X11 one.
 * Registering translates the program's key code and modifiers into an X keycode and mask, grabs
 * them and records the grab; key events from the shared X connection are then matched against
 * those records and passed to the installed handler. Grabs and events are compared in the same
 * reduced mask, and a list of held keycodes ties a delivered press to its repeats and its release.
 * Registering alone delivers nothing: a handler has to be installed too.
 */
#include "Platform/HotKeyRegistrar.h"

#include "Platform/DesktopKeyBindings.h"
#include "Platform/DisplayServer.h"
#include "Platform/SessionActivation.h"
#include "Platform/VirtualKeys.h"
#include "Platform/WaylandHotKeyRegistrar.h"
#include "Platform/X11Connection.h"
#include "Platform/X11KeyGrab.h"

#include <QGuiApplication>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace halvorane {

namespace {
// The modifiers a shortcut is told apart by; lock states are not among them.
constexpr unsigned shortcutModifiers = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;
} // namespace

HotKeyRegistrar &HotKeyRegistrar::system() {
    if (DisplayServer::isWayland()) {
        // The bundle identifier also names the installed ".desktop" file, which the desktop's
        // shortcut settings show the program by.
        static auto *wayland = new WaylandHotKeyRegistrar(QDBusConnection::sessionBus(), SessionActivation::serviceName,
                                                          QGuiApplication::applicationDisplayName(),
                                                          RunningDesktop::current() == Desktop::kde);
        return *wayland;
    }
    static X11HotKeyRegistrar registrar;
    return registrar;
}

// The connection's callback captures this object, so it has to come off before the object goes.
X11HotKeyRegistrar::~X11HotKeyRegistrar() {
    if (X11Connection *x = X11Connection::shared(); x && m_connectionHandler)
        x->removeHandler(m_connectionHandler);
}

// Sets no bit outside `shortcutModifiers`, which lets `handleKey` compare masks for equality:
// control with command gives 0x04 | 0x40 = 0x44.
unsigned X11HotKeyRegistrar::xModifiers(quint32 modifiers) {
    unsigned mask = 0;
    if (modifiers & ModifierMask::control)
        mask |= ControlMask;
    if (modifiers & ModifierMask::option)
        mask |= Mod1Mask;
    if (modifiers & ModifierMask::shift)
        mask |= ShiftMask;
    if (modifiers & ModifierMask::command)
        mask |= Mod4Mask;
    return mask;
}

int X11HotKeyRegistrar::installEventHandler(Handler handler) {
    X11Connection *x = X11Connection::shared();
    if (!x)
        return noDisplay;
    m_handler = std::move(handler);
    // A second call only replaces `m_handler`; another callback on the connection would handle
    // each press twice.
    if (!m_connectionHandler) {
        // A held shortcut then repeats as presses without releases between them.
        XkbSetDetectableAutoRepeat(x->display(), True, nullptr);
        m_connectionHandler = x->addHandler([this](XEvent &event) {
            return (event.type == KeyPress || event.type == KeyRelease) &&
                   handleKey(event.type, int(event.xkey.keycode), event.xkey.state);
        });
    }
    return noErr;
}

bool X11HotKeyRegistrar::handleKey(int type, int keycode, unsigned state) {
    // With Num Lock on (usually Mod2) a Ctrl press arrives as 0x14 and is cut to 0x04, so the grab
    // still matches.
    const unsigned modifiers = state & shortcutModifiers;
    const auto grab = std::find_if(m_grabs.cbegin(), m_grabs.cend(), [&](const Grab &candidate) {
        return candidate.keycode == keycode && candidate.modifiers == modifiers;
    });
    const bool wasDown = m_down.contains(keycode);
    // Told by keycode alone, since the user may let go of the modifiers first; the release is
    // consumed only if its press was.
    if (type == KeyRelease) {
        m_down.removeAll(keycode);
        return wasDown;
    }
    if (grab == m_grabs.cend())
        return false;
    if (wasDown)
        return true;                   // an auto-repeat of the press already delivered
    const Handler handler = m_handler; // the handler may register and unregister
    // A refused press stays out of `m_down`, so its repeats are offered again and its release
    // passes on. The call may change `m_grabs`, so `grab` must not be used after it.
    if (handler && handler(grab->id) != noErr)
        return false;
    m_down.append(keycode);
    return true;
}

HotKeyRegistrar::Registration X11HotKeyRegistrar::registerEventHotKey(quint32 keyCode, quint32 modifiers, HotKeyID id) {
    X11Connection *x = X11Connection::shared();
    if (!x)
        return {noDisplay};
    // The cast alone would wrap a larger code onto another key: 0x10024 would become 0x24.
    const std::optional<int> keycode = keyCode <= 0xFFFF ? VirtualKeys::xKeycode(quint16(keyCode)) : std::nullopt;
    if (!keycode)
        return {noSuchKey};
    const unsigned mask = xModifiers(modifiers);
    if (const int error = X11KeyGrab::grab(x, {*keycode}, mask, X11KeyGrab::Keyboard::async))
        return {error};
    const quint32 reference = m_nextReference++;
    m_grabs.append({reference, *keycode, mask, id});
    return {noErr, reference};
}

void X11HotKeyRegistrar::unregisterEventHotKey(quint32 reference) {
    const auto grab = std::find_if(m_grabs.cbegin(), m_grabs.cend(),
                                   [reference](const Grab &candidate) { return candidate.reference == reference; });
    if (grab == m_grabs.cend())
        return;
    // Without a display there is nothing to ungrab, but the record still goes.
    if (X11Connection *x = X11Connection::shared())
        X11KeyGrab::ungrab(x, {grab->keycode}, {grab->modifiers});
    m_grabs.erase(grab);
}

HotKeyRegistrar::SystemHotKeys X11HotKeyRegistrar::copySymbolicHotKeys() const {
    if (!X11Connection::shared())
        return {noDisplay, std::nullopt};
    return {noErr, DesktopKeyBindings::hotKeys(RunningDesktop::current())};
}

} // namespace halvorane
