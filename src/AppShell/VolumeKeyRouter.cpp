#include "AppShell/VolumeKeyRouter.h"

#include "AppShell/LoginItem.h"
#include "Platform/UserDefaults.h"
#include "TVKit/TVStore.h"
#include "VolumeKeys/AudioOutput.h"
#include "VolumeKeys/KeysLog.h"

#include <QGuiApplication>
#include <QPointer>
#include <QTimer>

namespace halvorane {

namespace {

const QString usesVolumeKeysKey = QStringLiteral("usesVolumeKeys");
const QString showsVolumeIndicatorKey = QStringLiteral("showsVolumeIndicator");

QString onOff(bool on) { return on ? QStringLiteral("on") : QStringLiteral("off"); }

VolumeHUDView::State hudState(const TVStore &store) {
    using Kind = VolumeHUDView::State::Kind;
    const TVStore::Status &status = store.status();
    Kind kind = Kind::notConfigured;
    switch (status.kind()) {
    case TVStore::Status::Kind::reachable: kind = Kind::reachable; break;
    case TVStore::Status::Kind::unreachable: kind = Kind::unreachable; break;
    case TVStore::Status::Kind::notConfigured: kind = Kind::notConfigured; break;
    case TVStore::Status::Kind::checking: kind = Kind::checking; break;
    }
    return {store.isRefused(), kind, status.volume(), status.muted()};
}

} // namespace

QString VolumeKeyRouteInfo::text(VolumeKeyRoute route) {
    switch (route) {
    case VolumeKeyRoute::toTV: return QStringLiteral("TV");
    case VolumeKeyRoute::turnedOffInSettings: return QStringLiteral("macOS (turned off in Settings)");
    case VolumeKeyRoute::noPermission: return QStringLiteral("macOS (no permission)");
    case VolumeKeyRoute::eventTapOff: return QStringLiteral("macOS (event tap is off)");
    case VolumeKeyRoute::noTVSelected: return QStringLiteral("macOS (no TV selected)");
    case VolumeKeyRoute::soundOutputNotTV: return QStringLiteral("macOS (sound output is not the TV)");
    case VolumeKeyRoute::tvNotAnswering: return QStringLiteral("macOS (TV not answering)");
    }
    return {};
}

VolumeKeyRouter::VolumeKeyRouter(MediaKeyTap &keyTap, AudioOutput &audioOutput, TVStore &tvStore,
                                 AppEnvironment environment, UserDefaults &defaults, std::unique_ptr<VolumeHUD> hud,
                                 QObject *parent)
    : QObject(parent), m_keyTap(keyTap), m_audioOutput(audioOutput), m_tvStore(tvStore),
      m_environment(std::move(environment)), m_defaults(defaults), m_hud(std::move(hud)) {}

VolumeKeyRouter::~VolumeKeyRouter() {
    m_keyTap.claim = nullptr;
    m_keyTap.onPress = nullptr;
}

std::unique_ptr<VolumeHUD> VolumeKeyRouter::makeHUD(TVStore &tvStore) {
    auto hud = std::make_unique<VolumeHUD>([&tvStore] { return hudState(tvStore); });
    VolumeHUD *indicator = hud.get();
    QObject::connect(&tvStore, &TVStore::statusChanged, indicator, &VolumeHUD::stateChanged);
    QObject::connect(&tvStore, &TVStore::isRefusedChanged, indicator, &VolumeHUD::stateChanged);
    return hud;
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

VolumeKeyRoute VolumeKeyRouter::route() const {
    if (!usesVolumeKeys())
        return VolumeKeyRoute::turnedOffInSettings;
    if (!hasKeyTapPermission())
        return VolumeKeyRoute::noPermission;
    if (!m_keyTap.isRunning())
        return VolumeKeyRoute::eventTapOff;
    if (!m_tvStore.selected())
        return VolumeKeyRoute::noTVSelected;
    if (!m_audioOutput.isTVOutput() || m_audioOutput.hasVolumeControl())
        return VolumeKeyRoute::soundOutputNotTV;
    if (m_tvStore.isNotAnswering())
        return VolumeKeyRoute::tvNotAnswering;
    return VolumeKeyRoute::toTV;
}

bool VolumeKeyRouter::claimKey(MediaKey) {
    const VolumeKeyRoute where = route();
    if (where == VolumeKeyRoute::toTV)
        return true;
    keysLog().info(QStringLiteral("Volume key left to ") + VolumeKeyRouteInfo::text(where));
    if (where == VolumeKeyRoute::tvNotAnswering && !m_isProbing) {
        m_isProbing = true;
        // From the event loop: the key tap waits for this answer, and the system's keyboard with it.
        QTimer::singleShot(0, this, [this] { probeTV(); });
    }
    return false;
}

QCoro::Task<> VolumeKeyRouter::probeTV() {
    QPointer<VolumeKeyRouter> self = this;
    co_await m_tvStore.refreshStatus();
    if (self)
        m_isProbing = false;
}

void VolumeKeyRouter::showHUD() { m_hud->showHUD(m_audioOutput.deviceName(), m_audioOutput.displayNames()); }

void VolumeKeyRouter::pressKey(MediaKey key, bool isRepeat) {
    if (key == MediaKey::mute && isRepeat)
        return;
    if (showsVolumeIndicator())
        showHUD();
    sendKey(key);
}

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

void VolumeKeyRouter::refreshKeyTap() {
    m_keyTap.refreshPermissions();
    m_keyTap.setListensOnly(EditionInfo::isAppStore(m_environment.edition));
    if (hasKeyTapPermission() && usesVolumeKeys())
        m_keyTap.startTap();
    else
        m_keyTap.stopTap();
}

void VolumeKeyRouter::requestPermissionAtLaunch() {
    if (EditionInfo::isAppStore(m_environment.edition) && usesVolumeKeys() && !hasKeyTapPermission())
        m_keyTap.requestInputMonitoring();
}

void VolumeKeyRouter::openKeyTapSettings() {
    if (EditionInfo::isAppStore(m_environment.edition)) {
        m_keyTap.requestInputMonitoring();
        openPrivacySettings(QStringLiteral("Privacy_ListenEvent"));
        return;
    }
    m_keyTap.requestAccessibility();
    if (m_environment.isSandboxed)
        openPrivacySettings(QStringLiteral("Privacy_Accessibility"));
}

QString VolumeKeyRouter::permissionPaneName(Edition edition, int macOSMajorVersion) {
    if (EditionInfo::isAppStore(edition))
        return QStringLiteral("Input Monitoring");
    return macOSMajorVersion >= 27 ? QStringLiteral("Device Control and Data Access") : QStringLiteral("Accessibility");
}

QString VolumeKeyRouter::permissionPaneName() const { return permissionPaneName(m_environment.edition, 0); }

bool VolumeKeyRouter::usesVolumeKeys() const { return m_defaults.boolean(usesVolumeKeysKey).value_or(true); }

void VolumeKeyRouter::setUsesVolumeKeys(bool on) {
    m_defaults.setBoolean(usesVolumeKeysKey, on);
    keysLog().info(QStringLiteral("Volume keys for TV: ") + onOff(on));
    refreshKeyTap();
}

bool VolumeKeyRouter::showsVolumeIndicator() const {
    return m_defaults.boolean(showsVolumeIndicatorKey).value_or(true);
}

void VolumeKeyRouter::setShowsVolumeIndicator(bool on) {
    m_defaults.setBoolean(showsVolumeIndicatorKey, on);
    keysLog().info(QStringLiteral("Volume indicator: ") + onOff(on));
}

} // namespace halvorane
