/*
 * Lays out the power step once, in the constructor, from the sources as they are at that moment.
 * The page keeps none of the sources and does not override render(), so a change in the hardware
 * count, the chosen TV or the shortcuts shows only when SetupView makes a new page. The login
 * switch is the one live part: it passes a change to the callback and then takes over the
 * callback's answer.
 */
#include "AppShell/Views/Setup/SetupPowerPage.h"

#include "AppShell/CECSupport.h"
#include "AppShell/Views/Kit/TVLabel.h"
#include "AppShell/Views/Kit/TVLayout.h"
#include "AppShell/Views/Kit/TVRowStyle.h"
#include "AppShell/Views/Kit/TVTextStyle.h"
#include "AppShell/Views/Notices/CECMissingNotice.h"
#include "TVKit/TVStore.h"

#include <QVBoxLayout>

namespace halvorane {

SetupPowerPage::SetupPowerPage(Sources sources, const QString &appName, bool launchesAtLogin,
                               std::function<bool(bool)> setLaunchAtLogin, QWidget *parent)
    : SetupPage(parent), m_setLaunchAtLogin(std::move(setLaunchAtLogin)) {
    QVBoxLayout *layout = column(this);
    const TVStore &store = sources.store;
    // With the hardware present the page explains the power actions and lists the shortcuts;
    // without it a notice takes their place, and the list shows only for a TV with the remoteKeys
    // feature.
    if (CECSupport::countsAsPresent(sources.cec.hardwareCount())) {
        auto *power = new QWidget(this);
        QVBoxLayout *powerLayout = column(power);
        powerLayout->addWidget(
            text(QStringLiteral("If this computer has an HDMI-CEC adapter, the TV turns off when the "
                                "computer's screens sleep and back on when they wake. ") +
                     appName + QStringLiteral(" uses this too:"),
                 power));
        powerLayout->addWidget(shortcutList(sources, power));
        powerLayout->addWidget(text(QStringLiteral("The shortcuts work even when the TV is showing something else and "
                                                   "you can't see the computer's screen."),
                                    power));
        powerLayout->addWidget(text(QStringLiteral("HDMI-CEC must be on in the TV's settings. Samsung calls it Anynet+ "
                                                   "(Settings > General > External Device Manager), LG SimpLink, Sony "
                                                   "BRAVIA Sync."),
                                    power));
        powerLayout->addWidget(
            text(QStringLiteral("Switch to Computer works when the TV is off or showing another HDMI "
                                "input. It doesn't work while the TV is showing one of its own "
                                "apps, such as YouTube."),
                 power, TVPalette::secondaryText()));
        layout->addWidget(power);
    } else {
        auto *missing = new CECMissingNotice(TVPalette::text(), this);
        missing->setFont(tvFont(TVTextStyle::body));
        layout->addWidget(missing);
        layout->addWidget(text(QStringLiteral("Volume and mute keys still work."), this));
        if (store.features().testFlag(TVFeature::remoteKeys))
            layout->addWidget(shortcutList(sources, this));
    }
    // The optional is tested before the driver is read, since no TV may be chosen. The hint needs
    // both the UPnP driver and the inputs feature.
    const std::optional<TVIdentity> &selected = store.selected();
    if (selected && selected->driver == TVDriverKind::upnp && store.features().testFlag(TVFeature::inputs))
        layout->addWidget(text(QStringLiteral("The first time you switch inputs or control the TV from the keyboard, "
                                              "your TV asks to allow ") +
                                   appName + QStringLiteral(". Choose Allow with the TV remote."),
                               this));
    m_loginSwitch = new TVToggleRow(QStringLiteral("Open ") + appName + QStringLiteral(" at login"), this);
    // Set before the signal is connected, so that showing the starting state does not call the
    // callback and change the login item.
    m_loginSwitch->toggle()->setChecked(launchesAtLogin);
    connect(m_loginSwitch->toggle(), &QAbstractButton::toggled, this, &SetupPowerPage::launchAtLoginToggled);
    layout->addWidget(m_loginSwitch);
    // Takes the spare height, so the items above stay together at the top of the card.
    layout->addStretch(1);
}

// Walks allActions() and uses the available set only as a filter, so the lines keep one order
// whatever the set holds. With nothing available the result is an empty widget, not null, and
// callers can add it unchecked.
QWidget *SetupPowerPage::shortcutList(const Sources &sources, QWidget *parent) const {
    auto *list = new QWidget(parent);
    QVBoxLayout *layout = tvColumn(list, 4);
    layout->setContentsMargins(12, 0, 0, 0);
    for (GlobalHotKeys::Action action : GlobalHotKeys::allActions()) {
        if (!sources.available.contains(action))
            continue;
        // An action without a shortcut still gets its line, with "No shortcut" before the title.
        layout->addWidget(text(sources.hotKeys.displayString(action).value_or(QStringLiteral("No shortcut")) +
                                   QStringLiteral("  ") + GlobalHotKeys::title(action),
                               list));
    }
    return list;
}

void SetupPowerPage::launchAtLoginToggled(bool on) {
    // The switch shows what the system now says: a change that failed or waits for approval is off.
    const bool launches = m_setLaunchAtLogin(on);
    // Turning the switch on when the system refuses gives on = true and launches = false; the
    // switch is then checked against the answer and goes back to off. When both agree nothing is
    // touched.
    if (m_loginSwitch->toggle()->isChecked() != launches) {
        // Without the blocker, setting the switch back would emit toggled again and call the
        // callback a second time with the opposite value.
        const QSignalBlocker quiet(m_loginSwitch->toggle());
        m_loginSwitch->toggle()->setChecked(launches);
        // Anything that redraws on toggled hears nothing while the signals are blocked, so the
        // repaint is asked for here.
        m_loginSwitch->toggle()->update();
    }
}

} // namespace halvorane
