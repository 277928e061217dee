/*
 * Builds the services in one constructor, each handed references to those made before it, so the
 * sequence of statements is itself a dependency order. Once they stand, two change handlers, on
 * the CEC count and on the chosen TV, work out the usable hot-key actions again and pass them to
 * the hot keys, ending remote mode if it dropped out. The helpers at the top adapt the box store
 * and the hot keys to the shapes that the typists and the windows take.
 */
#include "AppShell/AppServices.h"

#include "TVKit/TVDrivers.h"

#include <QPointer>

namespace halvorane {

namespace {

// The hot keys' shortcuts as the windows read them.
class HotKeyShortcutsOf : public HotKeyShortcuts {
public:
    explicit HotKeyShortcutsOf(const GlobalHotKeys &hotKeys) : m_hotKeys(hotKeys) {}
    std::optional<QString> displayString(GlobalHotKeys::Action action) const override {
        return m_hotKeys.displayString(action);
    }

private:
    // Borrowed, not owned: the graph declares this adapter after the hot keys, so it is destroyed
    // before them.
    const GlobalHotKeys &m_hotKeys;
};

// True when the box was found at a new address.
QCoro::Task<bool> boxMoved(QPointer<BoxStore> store) {
    // The store can be gone by the time a typist asks, since it asks only after a failed
    // connection; that counts as not moved, so no second attempt is made.
    if (!store)
        co_return false;
    co_return co_await store->relocate();
}

// The separate box, typed into over a new session of the box store's; none without a box.
std::optional<BoxTypist::Target> boxTarget(BoxStore &boxes, const TVStore &tvStore) {
    const std::optional<BoxStore::Box> &box = boxes.selected();
    if (!box)
        return std::nullopt;
    // The callback holds a QPointer instead of the reference because it runs later, from the
    // typist's queue.
    return BoxTypist::boxTypingTarget(
        box->name, box->host, boxes.makeRemote(), [store = QPointer<BoxStore>(&boxes)] { return boxMoved(store); },
        tvStore);
}

} // namespace

// The body reads the `environment` member because the parameter has been moved from. The header
// declares the unique pointers in this same order, so they are destroyed in reverse, a service
// before those it refers to; a new service needs the matching place in both.
AppServices::AppServices(AppEnvironment environment_, Notices &notices, MakeVolumeIndicator makeVolumeIndicator,
                         MakeRemotePanel makeRemotePanel, Dependencies dependencies, AppUpdater *updater)
    : environment(std::move(environment_)), m_dependencies(std::move(dependencies)), m_updater(updater) {
    m_cecMonitor = m_dependencies.cecTraffic ? std::make_unique<CECMonitor>(m_dependencies.cecTraffic)
                                             : std::make_unique<CECMonitor>();
    m_keyTap = std::make_unique<MediaKeyTap>(m_dependencies.keyTap);
    m_audioOutput = std::make_unique<AudioOutput>(m_dependencies.audio);
    // Wrapping the driver functions gives both arms of each conditional the same std::function
    // type.
    m_tvStore = std::make_unique<TVStore>(
        m_dependencies.defaults,
        m_dependencies.makeControl ? m_dependencies.makeControl : TVStore::MakeControl(makeVolumeControl),
        m_dependencies.makeKeyControl ? m_dependencies.makeKeyControl : TVStore::MakeKeyControl(makeVolumeKeyControl));
    m_cec = std::make_unique<CECSupport>(m_dependencies.cec);
    m_hotKeys = std::make_unique<GlobalHotKeys>(m_dependencies.defaults, m_dependencies.hotKeyRegistrar);
    m_boxStore = std::make_unique<BoxStore>(m_dependencies.defaults);
    m_remoteKeys = std::make_unique<RemoteKeyStore>(m_dependencies.defaults);
    m_setupResume = std::make_unique<SetupResume>(m_dependencies.defaults);
    m_displayPower =
        std::make_unique<DisplayPower>(m_dependencies.displays, m_dependencies.cec, m_dependencies.displayTools);
    m_power = std::make_unique<PowerActions>(
        *m_cec, PowerActions::Dependencies{*m_displayPower,
                                           m_dependencies.displays,
                                           m_dependencies.defaults,
                                           notices,
                                           InputQuiet(m_dependencies.idle, m_dependencies.clock),
                                           m_dependencies.clock,
                                           m_dependencies.pause,
                                           {}});
    // The caller passes a maker and not a finished indicator because the indicator takes the TV
    // store, which exists only from here on.
    m_keyRouter = std::make_unique<VolumeKeyRouter>(*m_keyTap, *m_audioOutput, *m_tvStore, environment,
                                                    m_dependencies.defaults, makeVolumeIndicator(*m_tvStore), notices);
    m_keySender = std::make_unique<TVKeySender>(*m_tvStore, notices);
    // The chosen TV's typist, then the separate box's.
    QList<BoxTypist *> typists{
        new BoxTypist([store = m_tvStore.get()] { return BoxTypist::tvTypingTarget(*store); }, notices),
        new BoxTypist([boxes = m_boxStore.get(), store = m_tvStore.get()] { return boxTarget(*boxes, *store); },
                      notices),
    };
    // Has to follow the key sender, power actions and key router it is given, and precede the
    // first updateAvailableActions(), which may call exitRemoteMode() on it.
    m_remoteMode = std::make_unique<RemoteModeController>(
        *m_tvStore, *m_keySender, typists, *m_hotKeys, *m_remoteKeys, *m_power, *m_cec, *m_keyRouter,
        environment.appName,
        RemoteModeDependencies{m_dependencies.defaults, m_dependencies.idle, m_dependencies.clock,
                               m_dependencies.screenSaver, m_dependencies.frontApplication,
                               std::move(makeRemotePanel)});
    m_remoteMode->observeScreenSaverAndLock();
    m_shortcuts = std::make_unique<HotKeyShortcutsOf>(*m_hotKeys);
    controls = ControlServices{m_remoteMode.get(), m_shortcuts.get(), m_updater};

    // The services are owned here and go with the graph, so the handlers may hold it.
    updateAvailableActions();
    // The handlers fire on changes only, hence the direct call above for the starting state. The
    // flag can be ignored because the count is already stored when this runs and is read again.
    m_cec->onChange = [this](bool) { updateAvailableActions(); };
    m_tvStore->onSelectionChange = [this] { updateAvailableActions(); };
}

AppServices::~AppServices() = default;

HotKeyActions AppServices::availableHotKeyActions() const {
    HotKeyActions actions;
    // An unreadable count passes too: with no value or with 2 the power actions are offered, with
    // 0 they are not.
    if (CECSupport::countsAsPresent(m_cec->hardwareCount()))
        actions << GlobalHotKeys::Action::switchToMac << GlobalHotKeys::Action::turnOffTV;
    const TVFeatures features = m_tvStore->features();
    if (features.testFlag(TVFeature::inputs))
        actions << GlobalHotKeys::Action::nextInput;
    if (features.testFlag(TVFeature::remoteKeys))
        actions << GlobalHotKeys::Action::remoteMode;
    return actions;
}

void AppServices::updateAvailableActions() {
    m_hotKeys->setAvailable(availableHotKeyActions());
    // For example, choosing a TV that has inputs but no remote keys keeps next input available and
    // ends a remote mode still open from the previous TV.
    if (!availableHotKeyActions().contains(GlobalHotKeys::Action::remoteMode))
        m_remoteMode->exitRemoteMode();
}

} // namespace halvorane
