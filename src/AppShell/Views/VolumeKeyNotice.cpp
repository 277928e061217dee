/*
 * Turns the router's current route into lines of text and, when the permission is missing, a
 * button below them. A change of route rebuilds the whole content instead of editing it, so
 * nothing from the former route stays behind. A click on the button first runs the caller's
 * callback and then hands over to the router.
 */
#include "AppShell/Views/VolumeKeyNotice.h"

#include "AppShell/Views/TVButtonStyle.h"
#include "AppShell/Views/TVLabel.h"
#include "AppShell/Views/TVTextStyle.h"
#include "AppShell/VolumeKeyRouter.h"

#include <QVBoxLayout>

namespace halvorane {

VolumeKeyNotice::VolumeKeyNotice(VolumeKeyRouter &router, QString appName, std::function<void()> beforeOpeningSettings,
                                 QWidget *parent)
    : QWidget(parent), m_router(router), m_appName(std::move(appName)),
      m_beforeOpeningSettings(std::move(beforeOpeningSettings)), m_layout(new QVBoxLayout(this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(4);
    connect(&m_router, &VolumeKeyRouter::routeChanged, this, &VolumeKeyNotice::render);
    render();
}

// A missing permission gives two lines, or three in the store edition, and a tap that is off gives
// one. Other routes give an empty list, which render() takes as the sign to hide.
QStringList VolumeKeyNotice::lines() const {
    switch (m_router.route()) {
    case VolumeKeyRoute::noPermission: {
        QStringList lines{QStringLiteral("To use your keyboard's volume keys with the TV, allow ") + m_appName +
                          QStringLiteral(" in System Settings > ") + QStringLiteral("Privacy & Security > ") +
                          m_router.permissionPaneName() + QStringLiteral(".")};
        if (EditionInfo::isAppStore(m_router.environment().edition))
            lines.append(QStringLiteral("Already allowed it? Quit ") + m_appName +
                         QStringLiteral(" and open it again."));
        lines.append(QStringLiteral("Still not working? In that list, remove ") + m_appName +
                     QStringLiteral(" with the − button, add it again with +, ") + QStringLiteral("and turn it on."));
        return lines;
    }
    case VolumeKeyRoute::eventTapOff:
        return {QStringLiteral("The volume keys aren't active. Quit and reopen ") + m_appName + QStringLiteral(".")};
    default: return {};
    }
}

void VolumeKeyNotice::render() {
    // takeAt() only detaches the layout item. The label or button still belongs to this widget, so
    // both have to be deleted or old lines would stay on screen.
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The old button was just deleted; without this, settingsButton() would return a dangling
    // pointer on routes that create no new one.
    m_button = nullptr;
    const QStringList texts = lines();
    for (const QString &text : texts) {
        auto *label = new TVLabel(text, TVPalette::secondaryText(), this);
        label->setFont(tvFont(TVTextStyle::caption));
        label->setWordWrap(true);
        m_layout->addWidget(label);
    }
    if (m_router.route() == VolumeKeyRoute::noPermission) {
        m_button = new TVButton(QStringLiteral("Open System Settings"), this);
        TVButtonStyle{TVPalette::text(), false, QSizeF(150, 22)}.apply(m_button);
        connect(m_button, &TVButton::clicked, this, &VolumeKeyNotice::openSettings);
        m_layout->addWidget(m_button, 0, Qt::AlignLeft);
    }
    setVisible(!texts.isEmpty());
}

void VolumeKeyNotice::openSettings() {
    // Calling an empty std::function throws, so a caller may pass none.
    if (m_beforeOpeningSettings)
        m_beforeOpeningSettings();
    m_router.openKeyTapSettings();
}

} // namespace halvorane
