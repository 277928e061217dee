#pragma once
// Where each press of the volume and mute keys goes: to the TV (one volume step or mute toggle
// through the TV store, with the volume indicator) or left to the desktop. Owns the settings
// "usesVolumeKeys", "showsVolumeIndicator" and "takesVolumeKeysForGood" and keeps the key tap running to match them and
// the key-tap permission of the edition.

#include "AppShell/VolumeIndicator.h"
#include "CoreKit/AppEnvironment.h"
#include "Platform/RunningDesktop.h"
#include "VolumeKeys/MediaKeyTap.h"

#include <QObject>
#include <QString>
#include <chrono>
#include <memory>
#include <qcorotask.h>

namespace halvorane {

class AudioOutput;
class Notices;
class TVStore;
class UserDefaults;

enum class VolumeKeyRoute {
    toTV,
    turnedOffInSettings,
    noPermission,
    eventTapOff,
    noTVSelected,
    soundOutputNotTV,
    tvNotAnswering
};

namespace VolumeKeyRouteInfo {
// "TV", "macOS (turned off in Settings)", ...: the key log and the compatibility report use it.
QString text(VolumeKeyRoute route);
} // namespace VolumeKeyRouteInfo

class VolumeKeyRouter : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasKeyTapPermission READ hasKeyTapPermission NOTIFY hasKeyTapPermissionChanged)
public:
    // Both on when absent.
    static constexpr auto usesVolumeKeysKey = "usesVolumeKeys";
    static constexpr auto showsVolumeIndicatorKey = "showsVolumeIndicator";
    // The desktop's volume-key bindings removed here: JSON of setting name → its accelerators.
    static constexpr auto removedDesktopVolumeKeysKey = "removedDesktopVolumeKeys";
    // Wayland: the keys taken for good through the desktop portal, the program then changing the
    // computer's volume itself; off when absent. The tap is chosen at start, so a change takes
    // effect at the next start.
    static constexpr auto takesVolumeKeysForGoodKey = "takesVolumeKeysForGood";

    // `indicator` shows the volume after a key; `notices` hears that the settings are opened.
    VolumeKeyRouter(MediaKeyTap &keyTap, AudioOutput &audioOutput, TVStore &tvStore, AppEnvironment environment,
                    UserDefaults &defaults, std::unique_ptr<VolumeIndicator> indicator, Notices &notices,
                    QObject *parent = nullptr);
    ~VolumeKeyRouter() override;

    // Installs the claim and press handlers, follows the application becoming active, and
    // refreshes the tap once. Called once at launch.
    void startRouting();

    VolumeKeyRoute route() const;
    bool claimKey(MediaKey key);
    void pressKey(MediaKey key, bool isRepeat);
    bool hasKeyTapPermission() const;
    void refreshKeyTap();
    void requestPermissionAtLaunch();
    // The direct edition's step that frees the keys: the tap asks for trust, and the desktop's
    // settings open where they hold the keys. The store edition only listens and offers no step.
    void openKeyTapSettings();
    // Tries a refused grab of the keys again (the direct edition): when they are free now, logs it
    // once and takes them.
    void retryKeyTap();
    // The desktop of the session, whose own programs may hold the keys.
    Desktop desktop() const { return RunningDesktop::current(); }
    // The sound keys another program holds now.
    QList<MediaKey> heldKeys() const { return m_keyTap.heldKeys(); }
    // The desktop keeps the keys and the tap follows the sound output (its permission: a sound server).
    bool followsSoundOutput() const { return m_keyTap.followsSoundOutput(); }
    // The desktop's volume-key bindings that were removed here, kept to be put back (GNOME's).
    bool hasRemovedDesktopVolumeKeys() const;
    void removeDesktopVolumeKeys();
    void restoreDesktopVolumeKeys();
    QString permissionPaneName() const;
    // The pane of an edition on an operating system version; Linux is no macOS (version 0).
    static QString permissionPaneName(Edition edition, int macOSMajorVersion);

    bool usesVolumeKeys() const;
    void setUsesVolumeKeys(bool on);
    bool showsVolumeIndicator() const;
    void setShowsVolumeIndicator(bool on);
    bool takesVolumeKeysForGood() const { return takesVolumeKeysForGood(m_defaults); }
    void setTakesVolumeKeysForGood(bool on);
    // The setting as the choice of the key tap reads it, before any router exists.
    static bool takesVolumeKeysForGood(const UserDefaults &defaults);

    const AppEnvironment &environment() const { return m_environment; }
    bool isProbing() const { return m_isProbing; }
    VolumeIndicator &indicator() const { return *m_indicator; }

signals:
    // The edition's key-tap permission, as the tap last read it, changed.
    void hasKeyTapPermissionChanged();
    // What `route` answers may have changed: the setting, the tap, the sound output or the TV.
    void routeChanged();
    void removedDesktopVolumeKeysChanged();

private:
    QCoro::Task<> probeTV();
    QCoro::Task<> sendKey(MediaKey key);
    void showHUD();

    MediaKeyTap &m_keyTap;
    AudioOutput &m_audioOutput;
    TVStore &m_tvStore;
    AppEnvironment m_environment;
    UserDefaults &m_defaults;
    std::unique_ptr<VolumeIndicator> m_indicator;
    Notices &m_notices;
    bool m_isProbing = false;
};

} // namespace halvorane
