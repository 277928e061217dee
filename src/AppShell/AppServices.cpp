#include "AppShell/AppServices.h"

#include "TVKit/TVDrivers.h"

namespace halvorane {

AppServices::AppServices(AppEnvironment environment_, Notices &notices, MakeVolumeIndicator makeVolumeIndicator,
                         Parts parts)
    : environment(std::move(environment_)), m_parts(std::move(parts)) {
    m_cecMonitor =
        m_parts.cecTraffic ? std::make_unique<CECMonitor>(m_parts.cecTraffic) : std::make_unique<CECMonitor>();
    m_keyTap = std::make_unique<MediaKeyTap>(m_parts.keyTap);
    m_audioOutput = std::make_unique<AudioOutput>(m_parts.audio);
    m_tvStore = std::make_unique<TVStore>(
        m_parts.defaults, m_parts.makeControl ? m_parts.makeControl : TVStore::MakeControl(makeVolumeControl),
        m_parts.makeKeyControl ? m_parts.makeKeyControl : TVStore::MakeKeyControl(makeVolumeKeyControl));
    m_cec = std::make_unique<CECSupport>(m_parts.cec);
    m_displayPower = std::make_unique<DisplayPower>(m_parts.displays, m_parts.cec, m_parts.displayTools);
    m_power = std::make_unique<PowerActions>(*m_cec, PowerActions::Parts{*m_displayPower,
                                                                         m_parts.displays,
                                                                         m_parts.defaults,
                                                                         notices,
                                                                         InputQuiet(m_parts.idle, m_parts.clock),
                                                                         m_parts.clock,
                                                                         m_parts.pause,
                                                                         {}});
    m_keyRouter = std::make_unique<VolumeKeyRouter>(*m_keyTap, *m_audioOutput, *m_tvStore, environment,
                                                    m_parts.defaults, makeVolumeIndicator(*m_tvStore), notices);
}

AppServices::~AppServices() = default;

HotKeyActions AppServices::availableHotKeyActions() const {
    HotKeyActions actions;
    if (CECSupport::countsAsPresent(m_cec->hardwareCount()))
        actions << GlobalHotKeys::Action::switchToMac << GlobalHotKeys::Action::turnOffTV;
    const TVFeatures features = m_tvStore->features();
    if (features.testFlag(TVFeature::inputs))
        actions << GlobalHotKeys::Action::nextInput;
    if (features.testFlag(TVFeature::remoteKeys))
        actions << GlobalHotKeys::Action::remoteMode;
    return actions;
}

} // namespace halvorane
