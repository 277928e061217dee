#pragma once
// Wayland, when the user turns it on: the volume and mute keys taken for good, as shortcuts of a
// GlobalShortcuts portal session of their own. Each press is offered to the callback; since no
// client can hand a key back to the desktop, a press the callback does not take (and every press
// of a listen-only tap) is carried out here on the default sink. The desktop's own volume
// indicator then never shows. The portal reports presses only: each becomes a key-down and its
// key-up, never a repeat.

#include "Platform/DefaultSinkVolume.h"
#include "Platform/GlobalShortcutsPortal.h"
#include "Platform/KeyTap.h"

#include <QDBusConnection>
#include <QObject>
#include <QStringList>

namespace halvorane {

class PortalVolumeKeyTapBackend : public QObject, public KeyTapBackend {
    Q_OBJECT
public:
    // The session's token, apart from the hot keys' session on the same connection.
    static const QString sessionToken;
    // How long the choice of this tap waits for the portal at start.
    static constexpr std::chrono::milliseconds probeTimeout{2000};

    // The shortcuts the tap binds: their ids, the keys (in the portal's trigger form), what the
    // desktop's shortcut settings show, and their key types.
    struct VolumeShortcut {
        const char *id;
        const char *trigger;
        const char *description;
        int keyType;
    };
    static constexpr VolumeShortcut volumeShortcuts[] = {{"volumeUp", "XF86AudioRaiseVolume", "Volume Up", 0},
                                                         {"volumeDown", "XF86AudioLowerVolume", "Volume Down", 1},
                                                         {"mute", "XF86AudioMute", "Mute", 7}};

    // `appID`: the installed ".desktop" file's name without its suffix.
    PortalVolumeKeyTapBackend(QDBusConnection bus, QString appID,
                              std::chrono::milliseconds retryInterval = DefaultSinkVolume::defaultRetryInterval,
                              QObject *parent = nullptr);
    ~PortalVolumeKeyTapBackend() override;

    bool createTap(bool listensOnly, Callback callback) override;
    void removeTap() override;
    QStringList refusedKeys() const override { return m_refused; }
    bool listenEventAccess() override { return true; }
    bool isTrusted() override { return true; }
    bool requestListenEventAccess() override { return true; }
    bool requestTrust() override { return true; }
    bool requestHIDAccess() override { return true; }
    bool probeListenTap() override { return true; }

signals:
    // The desktop answered the binding after `createTap` (the refused keys are known then).
    void keysTaken();

private:
    QCoro::Task<void> bind(quint64 generation);
    void pressed(const QString &id);

    GlobalShortcutsPortal m_portal;
    DefaultSinkVolume m_sink;
    Callback m_callback;
    bool m_listensOnly = false;
    quint64 m_generation = 0; // counts the taps made, so a removed tap's binding stops
    QStringList m_refused;
};

} // namespace halvorane
