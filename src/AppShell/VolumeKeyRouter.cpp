/*
 * Decides for each volume key press whether it goes to the TV or stays with the desktop. The key
 * tap first asks claimKey(), which answers from route(); pressKey() then shows the indicator and
 * starts a coroutine that sends the step through the TV store. The route is not stored: it is
 * worked out anew from the settings, the tap, the sound output and the TV, and routeChanged only
 * tells listeners to ask again. The tap, the output, the store and the defaults are references, so
 * they must outlive the router.
 */
#include "AppShell/VolumeKeyRouter.h"

#include "AppShell/LoginItem.h"
#include "AppShell/Notices.h"
#include "CoreKit/DetachedTask.h"
#include "Platform/DesktopVolumeKeys.h"
#include "Platform/UserDefaults.h"
#include "TVKit/TVStore.h"
#include "VolumeKeys/AudioOutput.h"
#include "VolumeKeys/KeysLog.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QPointer>
#include <QTimer>

namespace halvorane {

namespace {

QString onOff(bool on) { return on ? QStringLiteral("on") : QStringLiteral("off"); }

} // namespace

QString VolumeKeyRouteInfo::text(VolumeKeyRoute route) {
    switch (route) {
    case VolumeKeyRoute::toTV: return QStringLiteral("TV");
    case VolumeKeyRoute::turnedOffInSettings: return QStringLiteral("this computer (turned off in Settings)");
    case VolumeKeyRoute::noPermission: return QStringLiteral("this computer (no permission)");
    case VolumeKeyRoute::eventTapOff: return QStringLiteral("this computer (event tap is off)");
    case VolumeKeyRoute::noTVSelected: return QStringLiteral("this computer (no TV selected)");
    case VolumeKeyRoute::soundOutputNotTV: return QStringLiteral("this computer (sound output is not the TV)");
    case VolumeKeyRoute::tvNotAnswering: return QStringLiteral("this computer (TV not answering)");
    }
    // The switch has no default, so a compiler can warn when a new route lacks its text. Only a
    // value outside the enum gets here.
    return {};
}

VolumeKeyRouter::VolumeKeyRouter(MediaKeyTap &keyTap, AudioOutput &audioOutput, TVStore &tvStore,
                                 AppEnvironment environment, UserDefaults &defaults,
                                 std::unique_ptr<VolumeIndicator> indicator, Notices &notices, QObject *parent)
    : QObject(parent), m_keyTap(keyTap), m_audioOutput(audioOutput), m_tvStore(tvStore),
      m_environment(std::move(environment)), m_defaults(defaults), m_indicator(std::move(indicator)),
      m_notices(notices) {
    // Each edition depends on a different permission: input monitoring in the store edition,
    // accessibility in the direct one. This choice must agree with hasKeyTapPermission(), or the
    // property would change without its signal.
    const auto permission = EditionInfo::isAppStore(m_environment.edition) ? &MediaKeyTap::inputMonitoringGrantedChanged
                                                                           : &MediaKeyTap::accessibilityGrantedChanged;
    connect(&m_keyTap, permission, this, &VolumeKeyRouter::hasKeyTapPermissionChanged);
    // These signals are forwarded without comparing routes, so routeChanged can arrive while
    // route() still answers the same.
    for (auto changed : {&MediaKeyTap::isRunningChanged, &MediaKeyTap::inputMonitoringGrantedChanged,
                         &MediaKeyTap::accessibilityGrantedChanged})
        connect(&m_keyTap, changed, this, &VolumeKeyRouter::routeChanged);
    for (auto changed : {&AudioOutput::transportChanged, &AudioOutput::hasVolumeControlChanged})
        connect(&m_audioOutput, changed, this, &VolumeKeyRouter::routeChanged);
    for (auto changed : {&TVStore::selectedChanged, &TVStore::isNotAnsweringChanged})
        connect(&m_tvStore, changed, this, &VolumeKeyRouter::routeChanged);
}

VolumeKeyRouter::~VolumeKeyRouter() {
    // The tap outlives the router, so the handlers that startRouting() installed are taken out
    // here.
    m_keyTap.claim = nullptr;
    m_keyTap.onPress = nullptr;
}

void VolumeKeyRouter::startRouting() {
    QPointer<VolumeKeyRouter> self = this;
    m_keyTap.claim = [self](MediaKey key) { return self && self->claimKey(key); };
    m_keyTap.onPress = [self](MediaKey key, bool isRepeat) {
        if (self)
            self->pressKey(key, isRepeat);
    };
    // Linux has no notice of a change in the key-grab permission; becoming active re-reads it.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                refreshKeyTap();
        });
    refreshKeyTap();
}

// The first obstacle found is the one reported, so the order matters: with the setting off and the
// permission missing, the answer is turnedOffInSettings, not noPermission. Keys go to the TV only
// when every check passes.
VolumeKeyRoute VolumeKeyRouter::route() const {
    if (!usesVolumeKeys())
        return VolumeKeyRoute::turnedOffInSettings;
    if (!hasKeyTapPermission())
        return VolumeKeyRoute::noPermission;
    if (!m_keyTap.isRunning())
        return VolumeKeyRoute::eventTapOff;
    if (!m_tvStore.selected())
        return VolumeKeyRoute::noTVSelected;
    // Being the TV's output is not enough: an output with a volume control of its own leaves the
    // keys to the desktop.
    if (!m_audioOutput.isTVOutput() || m_audioOutput.hasVolumeControl())
        return VolumeKeyRoute::soundOutputNotTV;
    if (m_tvStore.isNotAnswering())
        return VolumeKeyRoute::tvNotAnswering;
    return VolumeKeyRoute::toTV;
}

// True takes the key for the TV, false leaves it to the desktop. The answer comes from state
// already at hand, without waiting for the TV. If the TV is not answering, this press is still
// left to the desktop, but it starts a status check, so a later press can be claimed once the TV
// is back.
bool VolumeKeyRouter::claimKey(MediaKey) {
    const VolumeKeyRoute where = route();
    if (where == VolumeKeyRoute::toTV)
        return true;
    keysLog().info(QStringLiteral("Volume key left to ") + VolumeKeyRouteInfo::text(where));
    if (where == VolumeKeyRoute::tvNotAnswering && !m_isProbing) {
        // Set before the timer fires, so that several quick presses queue one probe and not one
        // each.
        m_isProbing = true;
        // From the event loop: the key tap waits for this answer, and the system's keyboard with it.
        QTimer::singleShot(0, this, [this] { startDetached(this, &VolumeKeyRouter::probeTV); });
    }
    return false;
}

QCoro::Task<> VolumeKeyRouter::probeTV() {
    // The router may be destroyed during the wait, so the flag is cleared only if it still exists.
    // Until then, claimKey() starts no second probe.
    QPointer<VolumeKeyRouter> self = this;
    co_await m_tvStore.refreshStatus();
    if (self)
        m_isProbing = false;
}

void VolumeKeyRouter::showHUD() { m_indicator->showHUD(m_audioOutput.deviceName(), m_audioOutput.displayNames()); }

void VolumeKeyRouter::pressKey(MediaKey key, bool isRepeat) {
    // A held mute key would otherwise flip the sound on and off. Volume keys may repeat: one press
    // with four repeats sends five steps, while the same on mute sends one toggle.
    if (key == MediaKey::mute && isRepeat)
        return;
    if (showsVolumeIndicator())
        showHUD();
    // The task is bound to the router and not awaited, so this returns at the first wait and the
    // indicator does not depend on the TV's reply.
    startDetached(this, &VolumeKeyRouter::sendKey, key);
}

// Sends one step or toggle and waits for the store. Brightness keys end here with nothing sent. On
// failure the indicator appears even if its setting is off, and the store is looked at again only
// while the router still exists.
QCoro::Task<> VolumeKeyRouter::sendKey(MediaKey key) {
    QPointer<VolumeKeyRouter> self = this;
    TVStore &store = m_tvStore;
    switch (key) {
    case MediaKey::volumeUp: co_await store.stepTVVolume(+1); break;
    case MediaKey::volumeDown: co_await store.stepTVVolume(-1); break;
    case MediaKey::mute: co_await store.toggleTVMute(); break;
    case MediaKey::brightnessUp:
    case MediaKey::brightnessDown: co_return;
    }
    // A step the TV did not answer or refused is always shown.
    if (self && (store.isNotAnswering() || store.isRefused()))
        showHUD();
}

bool VolumeKeyRouter::hasKeyTapPermission() const {
    return EditionInfo::isAppStore(m_environment.edition) ? m_keyTap.inputMonitoringGranted()
                                                          : m_keyTap.accessibilityGranted();
}

// Brings the tap in line with the permission and the setting. The permissions are re-read first,
// because the check below uses what the tap last read, and the listening mode is set before the
// tap starts. Call it after any change to either input.
void VolumeKeyRouter::refreshKeyTap() {
    m_keyTap.refreshPermissions();
    m_keyTap.setListensOnly(EditionInfo::isAppStore(m_environment.edition));
    if (hasKeyTapPermission() && usesVolumeKeys())
        m_keyTap.startTap();
    else
        m_keyTap.stopTap();
}

// Only the store edition asks at launch, and only if the keys are wanted and the permission is
// missing.
void VolumeKeyRouter::requestPermissionAtLaunch() {
    if (EditionInfo::isAppStore(m_environment.edition) && usesVolumeKeys() && !hasKeyTapPermission())
        m_keyTap.requestInputMonitoring();
}

void VolumeKeyRouter::openKeyTapSettings() {
    m_keyTap.requestAccessibility();
    if (m_environment.isSandboxed)
        openPrivacySettings(QStringLiteral("Privacy_Accessibility"), m_notices);
    // Goes on only where opening the desktop's settings is the step that frees the keys.
    if (DesktopVolumeKeys::step(desktop()) != DesktopVolumeKeys::Step::openSettings)
        return;
    // Announced before the launch, so that floating windows can be lowered before the settings
    // appear.
    m_notices.willOpenAnotherProgram();
    const bool opened = DesktopVolumeKeys::openSettings(desktop());
    keysLog().info(QStringLiteral("Open settings ") + DesktopVolumeKeys::settingsApplication(desktop()) +
                   QStringLiteral(": ") + logText(opened));
}

void VolumeKeyRouter::retryKeyTap() {
    // Goes on only in the direct edition, with the setting on, the permission still missing and
    // the keys free to take. Once the permission is there, later calls stop here, so the log line
    // is not repeated.
    if (EditionInfo::isAppStore(m_environment.edition) || hasKeyTapPermission() || !usesVolumeKeys() ||
        !m_keyTap.canTakeKeys())
        return;
    keysLog().info(m_keyTap.followsSoundOutput()
                       ? QStringLiteral("Sound server answers: following the sound output")
                       : QStringLiteral("Volume keys no longer held by another program: taking them"));
    refreshKeyTap();
}

bool VolumeKeyRouter::hasRemovedDesktopVolumeKeys() const {
    return m_defaults.data(QLatin1String(removedDesktopVolumeKeysKey)).has_value();
}

void VolumeKeyRouter::removeDesktopVolumeKeys() {
    // Starts from what earlier removals stored; absent or unreadable data gives an empty object.
    QJsonObject kept =
        QJsonDocument::fromJson(m_defaults.data(QLatin1String(removedDesktopVolumeKeysKey)).value_or(QByteArray()))
            .object();
    const QJsonObject removed = DesktopVolumeKeys::removeGnomeBindings();
    // Bindings stored earlier win. If volume-up is kept as A and this removal returns volume-up B
    // and volume-down C, the result is A and C, so a second removal cannot overwrite the value to
    // be put back.
    for (auto entry = removed.constBegin(); entry != removed.constEnd(); ++entry)
        if (!kept.contains(entry.key()))
            kept.insert(entry.key(), entry.value());
    keysLog().info(QStringLiteral("Desktop volume keys removed: ") + removed.keys().join(QStringLiteral(", ")));
    // With nothing to put back, no entry is written, and hasRemovedDesktopVolumeKeys() stays
    // false.
    if (kept.isEmpty())
        return;
    m_defaults.setData(QLatin1String(removedDesktopVolumeKeysKey), QJsonDocument(kept).toJson(QJsonDocument::Compact));
    emit removedDesktopVolumeKeysChanged();
    retryKeyTap();
}

void VolumeKeyRouter::restoreDesktopVolumeKeys() {
    const std::optional<QByteArray> kept = m_defaults.data(QLatin1String(removedDesktopVolumeKeysKey));
    if (!kept)
        return;
    // Released first, so that the desktop can grab the keys again once it reads its bindings.
    m_keyTap.giveBackKeys();
    const QJsonObject bindings = QJsonDocument::fromJson(*kept).object();
    DesktopVolumeKeys::restoreGnomeBindings(bindings);
    // Dropped only after the bindings were handed back, since this entry is the router's stored
    // copy of them.
    m_defaults.remove(QLatin1String(removedDesktopVolumeKeysKey));
    keysLog().info(QStringLiteral("Desktop volume keys restored: ") + bindings.keys().join(QStringLiteral(", ")));
    emit removedDesktopVolumeKeysChanged();
    emit routeChanged();
}

QString VolumeKeyRouter::permissionPaneName(Edition edition, int macOSMajorVersion) {
    if (EditionInfo::isAppStore(edition))
        return QStringLiteral("Input Monitoring");
    // For the direct edition, version 26 gives "Accessibility" and 27 the newer name. The version
    // 0 passed by the overload below therefore gives "Accessibility".
    return macOSMajorVersion >= 27 ? QStringLiteral("Device Control and Data Access") : QStringLiteral("Accessibility");
}

QString VolumeKeyRouter::permissionPaneName() const { return permissionPaneName(m_environment.edition, 0); }

bool VolumeKeyRouter::usesVolumeKeys() const {
    return m_defaults.boolean(QLatin1String(usesVolumeKeysKey)).value_or(true);
}

void VolumeKeyRouter::setUsesVolumeKeys(bool on) {
    // Stored before the refresh, which reads the setting back to start or stop the tap. The signal
    // below is emitted by hand because no connected signal reports a change of this setting.
    m_defaults.setBoolean(QLatin1String(usesVolumeKeysKey), on);
    keysLog().info(QStringLiteral("Volume keys for TV: ") + onOff(on));
    refreshKeyTap();
    emit routeChanged();
}

bool VolumeKeyRouter::showsVolumeIndicator() const {
    return m_defaults.boolean(QLatin1String(showsVolumeIndicatorKey)).value_or(true);
}

void VolumeKeyRouter::setShowsVolumeIndicator(bool on) {
    // No refresh is needed: pressKey() reads this setting at each press.
    m_defaults.setBoolean(QLatin1String(showsVolumeIndicatorKey), on);
    keysLog().info(QStringLiteral("Volume indicator: ") + onOff(on));
}

bool VolumeKeyRouter::takesVolumeKeysForGood(const UserDefaults &defaults) {
    return defaults.boolean(QLatin1String(takesVolumeKeysForGoodKey)).value_or(false);
}

void VolumeKeyRouter::setTakesVolumeKeysForGood(bool on) {
    m_defaults.setBoolean(QLatin1String(takesVolumeKeysForGoodKey), on);
    keysLog().info(QStringLiteral("Volume keys taken for good: ") + onOff(on));
}

} // namespace halvorane
