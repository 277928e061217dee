#pragma once
// An event tap on the session's media keys, as the media-key tap drives it. Media keys arrive as
// system-defined events (type 14, subtype 8) whose data word holds the key type (bits 16-31), the key
// state (bits 8-15, 0x0A for down) and the repeat bit (bit 0); the key types are the program's own
// key-code space (0 sound up, 1 sound down, 2 brightness up, 3 brightness down, 7 mute).

#include <QStringList>
#include <functional>

namespace halvorane {

struct KeyTapEvent {
    static constexpr quint32 systemDefined = 14;
    static constexpr quint32 disabledByTimeout = 0xFFFFFFFE;
    static constexpr quint32 disabledByUserInput = 0xFFFFFFFF;
    static constexpr int auxControlButtons = 8;
    static constexpr int keyDownState = 0x0A;
    static constexpr int keyUpState = 0x0B;
    // The key types.
    static constexpr int soundUp = 0, soundDown = 1, brightnessUp = 2, brightnessDown = 3, mute = 7;

    quint32 type = systemDefined;
    int subtype = auxControlButtons;
    qint64 data1 = 0;

    static KeyTapEvent mediaKey(int keyType, bool down, bool repeat);
};

class KeyTapBackend {
public:
    // Called for each event while the tap is installed; answers true to keep the event from the
    // desktop (ignored by a listen-only tap).
    using Callback = std::function<bool(quint32 type, const KeyTapEvent &event)>;

    virtual ~KeyTapBackend() = default;

    // Installs the tap; false when the system refuses it (the keys are held elsewhere, no display).
    virtual bool createTap(bool listensOnly, Callback callback) = 0;
    virtual void removeTap() = 0;
    // The key combinations the installed tap could not take because another program holds them;
    // their presses stay with that program.
    virtual QStringList refusedKeys() const { return {}; }
    // The key types (0 sound up, 1 sound down, 7 mute) whose plain key another program holds now, so
    // that a taking tap cannot be installed; none while this program's own tap holds them.
    virtual QList<int> heldKeyTypes() { return {}; }

    // The listen permission: key events of the whole session can be read.
    virtual bool listenEventAccess() = 0;
    // The filter permission: the media keys can be taken from the desktop.
    virtual bool isTrusted() = 0;
    // The two requests; the system may ask the user. Each answers the permission afterwards.
    virtual bool requestListenEventAccess() = 0;
    virtual bool requestTrust() = 0;
    // Registers the program for the listen permission; answers whether the system agreed.
    virtual bool requestHIDAccess() = 0;
    // Makes and discards a listen-only key-down tap; answers whether it could be made.
    virtual bool probeListenTap() = 0;
    // Whether the tap follows the volume the desktop sets on the sound output (the desktop keeps
    // the keys) rather than seeing the keys themselves; its permissions are then a sound server.
    virtual bool followsSoundOutput() const { return false; }

    // The session's tap. `takesKeysForGood`: on Wayland, the keys are
    // taken through the desktop portal where it has global shortcuts.
    static KeyTapBackend &system(bool takesKeysForGood = false);
};

// X11: the taking tap grabs the volume and mute keys on the root window, alone and with every mix of
// Shift, Control, Alt and Super (each in every lock variant). The keyboard waits at each grabbed
// press until the callback has answered; a passed press is then replayed to the focused window. The
// listen-only tap reads XInput2 raw key events and keeps nothing.
class X11KeyTapBackend : public KeyTapBackend {
public:
    ~X11KeyTapBackend() override;

    bool createTap(bool listensOnly, Callback callback) override;
    void removeTap() override;
    QStringList refusedKeys() const override;
    QList<int> heldKeyTypes() override;
    bool listenEventAccess() override;
    bool isTrusted() override;
    bool requestListenEventAccess() override { return listenEventAccess(); }
    bool requestTrust() override { return isTrusted(); }
    bool requestHIDAccess() override { return listenEventAccess(); }
    bool probeListenTap() override;

    // The key type of an X keysym: 0, 1, 2, 3 or 7; -1 for other keys.
    static int keyTypeOfKeysym(unsigned long keysym);

private:
    struct State;
    State *m_state = nullptr;
};

} // namespace halvorane
