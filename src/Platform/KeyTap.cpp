#include "Platform/KeyTap.h"

#include "Platform/DisplayServer.h"
#include "Platform/KDEVolumeKeyTap.h"
#include "Platform/PortalVolumeKeyTap.h"
#include "Platform/SessionActivation.h"
#include "Platform/SinkFollower.h"
#include "Platform/X11Connection.h"
#include "Platform/X11KeyGrab.h"

#include <QGuiApplication>
#include <QList>
#include <set>

#include <X11/XF86keysym.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace halvorane {

KeyTapEvent KeyTapEvent::mediaKey(int keyType, bool down, bool repeat) {
    KeyTapEvent event;
    event.data1 = qint64(keyType) << 16 | qint64(down ? keyDownState : keyUpState) << 8 | (repeat ? 1 : 0);
    return event;
}

namespace {

// No Wayland client can take a key from the desktop or hand it back: the desktop keeps the volume
// keys, and the tap follows what they do to the default sink. KDE's shortcut service is the
// exception: there the keys are taken from plasma-pa and handed back per press, under the
// program's own shortcut component (its bundle identifier, as the hot keys). The user may have
// the keys taken for good through the portal instead.
KeyTapBackend &waylandKeyTap(bool takesKeysForGood) {
    if (takesKeysForGood &&
        GlobalShortcutsPortal::answers(QDBusConnection::sessionBus(), SessionActivation::serviceName,
                                       PortalVolumeKeyTapBackend::probeTimeout)) {
        static auto *portal =
            new PortalVolumeKeyTapBackend(QDBusConnection::sessionBus(), SessionActivation::serviceName);
        return *portal;
    }
    if (KDEVolumeKeyTapBackend::isAvailable(QDBusConnection::sessionBus())) {
        static auto *kde = new KDEVolumeKeyTapBackend(QDBusConnection::sessionBus(), SessionActivation::serviceName,
                                                      QGuiApplication::applicationDisplayName());
        return *kde;
    }
    static SinkFollower follower;
    return follower;
}

} // namespace

KeyTapBackend &KeyTapBackend::system(bool takesKeysForGood) {
    if (DisplayServer::isWayland())
        return waylandKeyTap(takesKeysForGood);
    static X11KeyTapBackend backend;
    return backend;
}

namespace {

// The sound keys the taking tap holds; the brightness keys stay with the desktop.
constexpr KeySym takenKeys[] = {XF86XK_AudioRaiseVolume, XF86XK_AudioLowerVolume, XF86XK_AudioMute};
// The keys are taken with every mix of these modifiers (each grab in every lock variant).
constexpr std::pair<unsigned, const char *> heldModifiers[] = {
    {ShiftMask, "Shift"}, {ControlMask, "Control"}, {Mod1Mask, "Alt"}, {Mod4Mask, "Super"}};

// Every mix of the held modifiers, the plain key first.
QList<unsigned> modifierMixes() {
    QList<unsigned> mixes{0};
    for (const auto &[mask, name] : heldModifiers)
        for (qsizetype i = 0, count = mixes.size(); i < count; ++i)
            mixes.append(mixes.at(i) | mask);
    return mixes;
}

// A key with modifiers as the X server names it, for instance "Shift+Control+XF86AudioMute".
QString comboName(Display *display, int code, unsigned modifiers) {
    QString name;
    for (const auto &[mask, modifier] : heldModifiers)
        if (modifiers & mask)
            name += QLatin1String(modifier) + QLatin1Char('+');
    return name + QLatin1String(XKeysymToString(XkbKeycodeToKeysym(display, KeyCode(code), 0, 0)));
}

int xinputOpcode(Display *display) {
    int opcode = 0;
    int event = 0;
    int error = 0;
    if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error))
        return -1;
    int major = 2;
    int minor = 1; // raw events reach the root window whatever grabs exist from XI 2.1 on
    if (XIQueryVersion(display, &major, &minor) != Success || major < 2 || (major == 2 && minor < 1))
        return -1;
    return opcode;
}

int selectRawKeys(X11Connection *x, bool on) {
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    if (on) {
        XISetMask(bits, XI_RawKeyPress);
        XISetMask(bits, XI_RawKeyRelease);
    }
    XIEventMask mask{XIAllMasterDevices, int(sizeof bits), bits};
    return x->checked([&] { XISelectEvents(x->display(), x->rootWindow(), &mask, 1); });
}

QList<int> takenKeycodes(Display *display) {
    QList<int> codes;
    for (KeySym sym : takenKeys)
        if (const KeyCode code = XKeysymToKeycode(display, sym))
            codes.append(code);
    return codes;
}

// Grabs the keys with these modifiers in every lock variant; answers false, holding none of them,
// when another client holds any. The keyboard mode is synchronous: the server holds the keyboard at
// a grabbed press, since only a held press can be replayed to the focused window when it is passed.
bool grab(X11Connection *x, const QList<int> &codes, unsigned modifiers) {
    return !codes.isEmpty() && X11KeyGrab::grab(x, codes, modifiers, X11KeyGrab::Keyboard::sync) == 0;
}

// Grabs the plain keys, or nothing when another client holds one; then each key with every mix of
// modifiers, leaving out (and answering) the combinations held elsewhere.
std::optional<QStringList> grabAll(X11Connection *x, const QList<int> &codes) {
    if (!grab(x, codes, 0))
        return std::nullopt;
    QStringList refused;
    for (unsigned modifiers : modifierMixes().mid(1))
        for (int code : codes)
            if (!grab(x, {code}, modifiers))
                refused.append(comboName(x->display(), code, modifiers));
    return refused;
}

} // namespace

struct X11KeyTapBackend::State {
    X11Connection *x = nullptr;
    bool listensOnly = false;
    Callback callback;
    QList<int> grabbed;
    QStringList refused; // combinations of the grabbed keys that another client holds
    std::set<int> down;  // keycodes pressed and not yet released: the next press is a repeat
    // Grabbed keycodes whose press went on to the focused window: their release goes there too, so
    // it is learnt from the raw key events.
    std::set<int> replayed;
    int xiOpcode = -1;
    int handler = 0;

    // One key event: answers whether to swallow it, or nothing when it is not a media key.
    std::optional<bool> deliver(int keycode, bool press, bool repeatFlag) {
        const int keyType = keyTypeOfKeysym(XkbKeycodeToKeysym(x->display(), KeyCode(keycode), 0, 0));
        if (keyType < 0)
            return std::nullopt;
        const bool repeat = press && (repeatFlag || down.count(keycode));
        if (press)
            down.insert(keycode);
        else
            down.erase(keycode);
        // The callback may remove this tap; nothing of it is touched afterwards.
        const Callback call = callback;
        return call(KeyTapEvent::systemDefined, KeyTapEvent::mediaKey(keyType, press, repeat));
    }

    // A raw key release of a grabbed key whose press was passed on: the release the grab never sees.
    void releaseReplayed(XGenericEventCookie &cookie) {
        if (!XGetEventData(x->display(), &cookie))
            return;
        const int keycode =
            cookie.evtype == XI_RawKeyRelease ? static_cast<const XIRawEvent *>(cookie.data)->detail : -1;
        XFreeEventData(x->display(), &cookie);
        if (replayed.erase(keycode))
            deliver(keycode, false, false);
    }
};

X11KeyTapBackend::~X11KeyTapBackend() { removeTap(); }

int X11KeyTapBackend::keyTypeOfKeysym(unsigned long keysym) {
    switch (keysym) {
    case XF86XK_AudioRaiseVolume: return KeyTapEvent::soundUp;
    case XF86XK_AudioLowerVolume: return KeyTapEvent::soundDown;
    case XF86XK_MonBrightnessUp: return KeyTapEvent::brightnessUp;
    case XF86XK_MonBrightnessDown: return KeyTapEvent::brightnessDown;
    case XF86XK_AudioMute: return KeyTapEvent::mute;
    default: return -1;
    }
}

bool X11KeyTapBackend::createTap(bool listensOnly, Callback callback) {
    X11Connection *x = X11Connection::shared();
    if (m_state || !x)
        return false;
    auto state = std::make_unique<State>();
    state->x = x;
    state->listensOnly = listensOnly;
    state->callback = std::move(callback);
    State *s = state.get();
    if (listensOnly) {
        s->xiOpcode = xinputOpcode(x->display());
        if (s->xiOpcode < 0 || selectRawKeys(x, true) != 0)
            return false;
        s->handler = x->addHandler([s, x](XEvent &event) {
            XGenericEventCookie &cookie = event.xcookie;
            if (event.type != GenericEvent || cookie.extension != s->xiOpcode)
                return false;
            if (!XGetEventData(x->display(), &cookie))
                return true;
            if (cookie.evtype == XI_RawKeyPress || cookie.evtype == XI_RawKeyRelease) {
                const auto *raw = static_cast<const XIRawEvent *>(cookie.data);
                const int keycode = raw->detail;
                const bool press = cookie.evtype == XI_RawKeyPress;
                const bool repeat = raw->flags & XIKeyRepeat;
                XFreeEventData(x->display(), &cookie);
                s->deliver(keycode, press, repeat);
                return true;
            }
            XFreeEventData(x->display(), &cookie);
            return true;
        });
    } else {
        const QList<int> codes = takenKeycodes(x->display());
        const std::optional<QStringList> refused = grabAll(x, codes);
        if (!refused)
            return false;
        s->grabbed = codes;
        s->refused = *refused;
        s->xiOpcode = xinputOpcode(x->display());
        if (s->xiOpcode >= 0 && selectRawKeys(x, true) != 0)
            s->xiOpcode = -1;
        // A held key then repeats as presses without releases between them.
        XkbSetDetectableAutoRepeat(x->display(), True, nullptr);
        s->handler = x->addHandler([s, x](XEvent &event) {
            if (event.type == GenericEvent && event.xcookie.extension == s->xiOpcode) {
                s->releaseReplayed(event.xcookie);
                return true;
            }
            if ((event.type != KeyPress && event.type != KeyRelease) || !s->grabbed.contains(int(event.xkey.keycode)))
                return false;
            const int keycode = int(event.xkey.keycode);
            const ::Time time = event.xkey.time;
            const std::optional<bool> swallow = s->deliver(keycode, event.type == KeyPress, false);
            // The display's keyboard is released as soon as the callback has answered; a passed press
            // goes on to the focused window as though it had never been grabbed.
            if (event.type == KeyPress) {
                const bool kept = swallow.value_or(false);
                XAllowEvents(x->display(), kept ? AsyncKeyboard : ReplayKeyboard, time);
                if (kept)
                    s->replayed.erase(keycode);
                else
                    s->replayed.insert(keycode);
            }
            XFlush(x->display());
            return true;
        });
    }
    m_state = state.release();
    return true;
}

void X11KeyTapBackend::removeTap() {
    if (!m_state)
        return;
    State *s = std::exchange(m_state, nullptr);
    s->x->removeHandler(s->handler);
    if (s->xiOpcode >= 0)
        selectRawKeys(s->x, false);
    if (!s->listensOnly)
        X11KeyGrab::ungrab(s->x, s->grabbed, modifierMixes());
    // Deleted once the event being handled (which may be the one that removed the tap) is done.
    QMetaObject::invokeMethod(
        s->x, [s] { delete s; }, Qt::QueuedConnection);
}

bool X11KeyTapBackend::listenEventAccess() {
    X11Connection *x = X11Connection::shared();
    return x && xinputOpcode(x->display()) >= 0;
}

bool X11KeyTapBackend::isTrusted() {
    if (m_state && !m_state->listensOnly)
        return true;
    X11Connection *x = X11Connection::shared();
    if (!x)
        return false;
    const QList<int> codes = takenKeycodes(x->display());
    if (!grab(x, codes, 0))
        return false;
    X11KeyGrab::ungrab(x, codes, {0});
    return true;
}

QList<int> X11KeyTapBackend::heldKeyTypes() {
    X11Connection *x = X11Connection::shared();
    QList<int> held;
    if (!x || (m_state && !m_state->listensOnly))
        return held;
    for (int code : takenKeycodes(x->display())) {
        if (grab(x, {code}, 0))
            X11KeyGrab::ungrab(x, {code}, {0});
        else
            held.append(keyTypeOfKeysym(XkbKeycodeToKeysym(x->display(), KeyCode(code), 0, 0)));
    }
    return held;
}

QStringList X11KeyTapBackend::refusedKeys() const { return m_state ? m_state->refused : QStringList(); }

bool X11KeyTapBackend::probeListenTap() {
    X11Connection *x = X11Connection::shared();
    if (!x || xinputOpcode(x->display()) < 0)
        return false;
    if (m_state && m_state->xiOpcode >= 0) // the running tap reads the raw key events already
        return true;
    const bool created = selectRawKeys(x, true) == 0;
    selectRawKeys(x, false);
    return created;
}

} // namespace halvorane
