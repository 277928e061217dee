#pragma once
// Global shortcuts: a key with modifiers that reaches the program whichever window has the
// keyboard, registered under an identity of the program's own, and the desktop's own shortcuts.
// Key codes and modifier masks are the program's (Platform/VirtualKeys). Main thread.

#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace halvorane {

// The identity a shortcut is registered under: a four-character signature and a number.
struct HotKeyID {
    quint32 signature = 0;
    quint32 id = 0;

    bool operator==(const HotKeyID &) const = default;
};

// A four-character code as one 32-bit number, its first character in the highest byte.
constexpr quint32 fourCharCode(const char (&code)[5]) {
    return quint32(quint8(code[0])) << 24 | quint32(quint8(code[1])) << 16 | quint32(quint8(code[2])) << 8 |
           quint32(quint8(code[3]));
}

// One of the desktop's own shortcuts.
struct SystemHotKey {
    bool enabled = true;
    quint32 keyCode = 0;
    quint32 modifiers = 0;

    bool operator==(const SystemHotKey &) const = default;
};

class HotKeyRegistrar {
public:
    // Statuses: 0 is success; the X11 layer answers the X error of a refused grab (10 is
    // BadAccess, another client holds the shortcut) or one of these.
    static constexpr int noErr = 0;
    static constexpr int badAccess = 10; // another program holds the shortcut
    static constexpr int noDisplay = -1; // no X11 display: no shortcut can be taken
    static constexpr int noSuchKey = -2; // the keyboard has no key with that code
    // The desktop takes no global shortcuts from programs (Wayland without a shortcut service):
    // the user binds them in the desktop's keyboard settings to the program's command line.
    static constexpr int noShortcutService = -3;
    // The desktop's shortcut service did not set the shortcut up (it failed or was declined).
    static constexpr int refusedByDesktop = -4;
    static constexpr int eventNotHandledErr = -9874;

    // Called on the main thread with each press of a registered shortcut; answers `noErr` when it
    // handled the press, else `eventNotHandledErr` (the press then goes on as if never taken).
    using Handler = std::function<int(std::optional<HotKeyID>)>;

    // Called on the main thread when a registration that answered `noErr` fails afterwards (a
    // desktop that sets shortcuts up while the program runs on); the registration is gone then.
    // `reason` is the desktop's answer.
    using FailureHandler = std::function<void(quint32 reference, int status, const QString &reason)>;

    struct Registration {
        int status = noErr;
        quint32 reference = 0; // names the registration when the status is `noErr`
    };

    struct SystemHotKeys {
        int status = noErr;
        std::optional<QList<SystemHotKey>> list; // none when they cannot be read
    };

    virtual ~HotKeyRegistrar() = default;

    // Installs the handler of presses; answers the status.
    virtual int installEventHandler(Handler handler) = 0;
    virtual Registration registerEventHotKey(quint32 keyCode, quint32 modifiers, HotKeyID id) = 0;
    virtual void unregisterEventHotKey(quint32 reference) = 0;
    // Installs the handler of later failures; a desktop that answers at once never calls it.
    virtual void installFailureHandler(FailureHandler) {}
    // The name (letters and digits) and the description under which a desktop that lists the
    // program's shortcuts shows the shortcut of that id.
    virtual void nameHotKey(HotKeyID, const QString & /*name*/, const QString & /*description*/) {}
    // The shortcuts the desktop itself takes.
    virtual SystemHotKeys copySymbolicHotKeys() const = 0;

    static HotKeyRegistrar &system();
};

// X11: a shortcut is a passive grab of its key on the root window with its modifiers (⌃ Control,
// ⌥ Alt = Mod1, ⇧ Shift, ⌘ Super = Mod4) in every lock variant; presses are read from the
// program's X connection. A held shortcut's auto-repeats are no new presses. The desktop's own
// shortcuts are those the running desktop publishes (DesktopKeyBindings).
class X11HotKeyRegistrar : public HotKeyRegistrar {
public:
    ~X11HotKeyRegistrar() override;

    int installEventHandler(Handler handler) override;
    Registration registerEventHotKey(quint32 keyCode, quint32 modifiers, HotKeyID id) override;
    void unregisterEventHotKey(quint32 reference) override;
    SystemHotKeys copySymbolicHotKeys() const override;

    // The X modifier mask of a modifier mask of the key-code space.
    static unsigned xModifiers(quint32 modifiers);

private:
    struct Grab {
        quint32 reference;
        int keycode;
        unsigned modifiers;
        HotKeyID id;
    };

    bool handleKey(int type, int keycode, unsigned state);

    Handler m_handler;
    int m_connectionHandler = 0;
    QList<Grab> m_grabs;
    QList<int> m_down; // grabbed keycodes pressed and not yet released
    quint32 m_nextReference = 1;
};

} // namespace halvorane
